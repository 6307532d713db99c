#pragma once

// libcdio and its paranoia reader, opened on first use: the workstation
// starts without them, and a machine without them has no drives (or no
// digital reading). Only the functions this program calls are bound.

// cdio.h first: the other headers rely on its types.
// clang-format off
#include <cdio/cdio.h>
#include <cdio/audio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/sector.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
// clang-format on

namespace lyr::cdio {

struct Library
{
    decltype(&::cdio_open) open = nullptr;
    decltype(&::cdio_destroy) destroy = nullptr;
    decltype(&::cdio_get_first_track_num) firstTrack = nullptr;
    decltype(&::cdio_get_num_tracks) trackCount = nullptr;
    decltype(&::cdio_get_track_lba) trackLba = nullptr;
    decltype(&::cdio_get_track_format) trackFormat = nullptr;
    decltype(&::cdio_lba_to_msf) lbaToMsf = nullptr;
    decltype(&::cdio_msf_to_lba) msfToLba = nullptr;
    decltype(&::cdio_audio_play_msf) play = nullptr;
    decltype(&::cdio_audio_stop) stop = nullptr;
    decltype(&::cdio_audio_read_subchannel) readSubchannel = nullptr;
};

struct Paranoia
{
    decltype(&::cdio_cddap_identify_cdio) identify = nullptr;
    decltype(&::cdio_cddap_open) openDrive = nullptr;
    decltype(&::cdio_cddap_close_no_free_cdio) closeDrive = nullptr;
    decltype(&::cdio_paranoia_init) init = nullptr;
    decltype(&::cdio_paranoia_free) free = nullptr;
    decltype(&::cdio_paranoia_modeset) modeset = nullptr;
    decltype(&::cdio_paranoia_seek) seek = nullptr;
    decltype(&::cdio_paranoia_read_limited) read = nullptr;
};

// Null when libcdio cannot be loaded (logged once).
const Library *library();
// Null when libcdio or its paranoia reader cannot be loaded (logged once).
const Paranoia *paranoia();

} // namespace lyr::cdio
