// The per-tic player command.
//
// One TicCommand says what one player wants to do during one 1/35 s tic: turn, look, move
// and press buttons. The tic loop (tic_loop.h) keeps a ring of them per player, filled by
// each player's builder (the local input builder of input.h, or a bot) and consumed by the
// game ticker one tic at a time. Builders clear the whole record before filling it.

#pragma once

#include <cstdint>

struct TicCommand
{
    int16_t angle_turn;         // facing change in 1/65536 of a full turn (0x8000 = half turn)
    int16_t mlook_turn;         // vertical look change, same unit
    int16_t player_index;       // slot (0..15) of the player whose builder made the command
    int8_t forward_move;        // forward speed, negative backwards
    int8_t side_move;           // sideways speed, right positive
    int8_t upward_move;         // upward speed (flying, swimming; bots use 32 to jump)
    uint8_t buttons;            // TicCommandButton bits
    uint16_t extended_buttons;  // TicCommandExtendedButton bits
};

enum TicCommandButton
{
    kButtonAttack = 0x01,        // fire the current weapon
    kButtonUse = 0x02,           // use (open, press)
    kButtonChangeWeapon = 0x04,  // a weapon key is in the weapon field
    kButtonWeaponMask = 0x78,    // weapon key field, shifted by kButtonWeaponShift
};

constexpr int kButtonWeaponShift = 3;
constexpr int kWeaponKeyNext = 14;      // weapon field value: next weapon
constexpr int kWeaponKeyPrevious = 15;  // weapon field value: previous weapon

enum TicCommandExtendedButton
{
    kExtendedButtonCentre = 0x0004,  // centre the view vertically
    kExtendedButtonSecondAttack = 0x0008,
    kExtendedButtonZoom = 0x0010,  // toggle zoom
    kExtendedButtonReload = 0x0020,
    kExtendedButtonAction1 = 0x0040,
    kExtendedButtonAction2 = 0x0080,
    kExtendedButtonInventoryPrevious = 0x0100,  // select the previous inventory item
    kExtendedButtonInventoryUse = 0x0200,       // use the selected inventory item
    kExtendedButtonInventoryNext = 0x0400,      // select the next inventory item
    kExtendedButtonThirdAttack = 0x0800,
    kExtendedButtonFourthAttack = 0x1000,
};
