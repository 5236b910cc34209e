// The player slots and the members of a player that the core reads.
//
// The game rules own the full player record; the core's tic loop and input builder need
// only the command ring, the command builder and the player state, which live here. Slots
// are null when empty; total_players counts the players of the running game (0 on the
// title screen, when no commands are built).

#pragma once

#include "morv/core/tic_command.h"

constexpr int kMaximumPlayers = 16;
constexpr int kTicCommandRingSize = 12;  // commands built ahead per player

struct Player;

// Fills one command for the player; data is the player's tic_builder_data_.
using TicCommandBuilder = void (*)(Player *player, void *data, TicCommand *command);

enum PlayerState
{
    kPlayerStateAlive = 0,
    kPlayerStateDead = 1,
    kPlayerStateReborn = 2,  // waiting to be reborn: the local builder sets no use button
};

struct Player
{
    int player_state_ = kPlayerStateAlive;
    TicCommand command_{};                        // the command of the tic being run
    TicCommand tic_ring_[kTicCommandRingSize]{};  // command of tic t in slot t mod 12
    TicCommandBuilder tic_builder_ = nullptr;     // null: the player builds no commands
    void *tic_builder_data_ = nullptr;
};

extern Player *players[kMaximumPlayers];
extern int total_players;
extern int console_player;  // the local player's slot
extern int display_player;  // the slot whose view is shown
