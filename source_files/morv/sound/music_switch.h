// Music switching: the game asks for music by playlist entry number; ChangeMusic finds the
// entry's bytes (a lump, a file or a package entry), recognises their format and makes the
// matching player, which becomes the one current player. Every operation returns at once
// while no_music is set. Main thread only.

#pragma once

class MusicPlayer;

// Plays a playlist entry; an entry number below 1 stops the music and forgets the entry.
// A looping piece is never restarted by asking for it again.
void ChangeMusic(int entry_number, bool loop);
// While ChangeMusic makes a player: the lump (and its data file), file or package entry the
// music is read from, for the players' messages; "music data" at any other time.
const char *MusicSourceName();
// Stops and deletes the current player; the current entry becomes -1.
void StopCurrentMusic();
void PauseCurrentMusic();   // the current player's Pause, if any
void ResumeCurrentMusic();  // the current player's Resume, if any
// The music ticker of the main loop: music_group follows music_volume, then the current
// player's Ticker.
void UpdateMusicPlayback();

// The current player (null when none) and the entry it was asked for (-1 when none).
MusicPlayer *CurrentMusicPlayer();
int CurrentMusicEntry();
