#pragma once

namespace lyr {

// The desktop's automatic start of a player for inserted audio CDs, which
// must stay off while word-list CDs are in use. On GNOME it is the setting
// org.gnome.desktop.media-handling autorun-never, reached through the
// gsettings program; where that program or the setting does not exist, the
// switch is absent: it reads as off and nothing is touched.
//
// Switching autoplay off is remembered in the settings store ("SwitchedOff"
// under "\AutoPlay") until it is switched on again, so that after a crash of the workstation the
// user's setting comes back at the next start (RestoreAudioCDAutoPlay) instead of staying off for
// good.

// True when the desktop starts a player for audio CDs, or would, had the
// workstation not switched it off (the user's own choice is what counts).
bool IsAudioCDAutoPlay();

// Switches autoplay on or off; does nothing where there is no switch.
void SetAudioCDAutoPlay(bool on);

// At start: switches autoplay back on if an earlier run switched it off and
// ended without switching it on again.
void RestoreAudioCDAutoPlay();

} // namespace lyr
