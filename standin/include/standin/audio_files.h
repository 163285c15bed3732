// SPDX-License-Identifier: MIT
// Tiny silent tracks in the containers the service's formats name, made byte by byte so the
// stand-in's songs play in a real player and can carry tags; computable by anyone who links
// audio_files.cpp (the stand-in, the tests and standin-media-bytes).
#pragma once

#include <string>

namespace standin {

// Body of GET /media/MID/FMT for a catalogue song: 128MP3 and 320MP3 MPEG-1 Layer III frames
// at that bitrate, 24AAC an M4A and MV an MP4 with an AAC track, APE a Monkey's Audio stream;
// all silence of 1 to 2 seconds, fixed by (mid, format) alone. Empty for any other format.
std::string songAudio(const std::string& mid, const std::string& format);

// The pieces. mark is text carried where decoders ignore it, so that songs of equal length
// still differ; it must not contain the byte 0xff.

// frames MPEG-1 Layer III frames, 44.1 kHz joint stereo, at kbps (one of the standard rates).
std::string silentMp3(int kbps, int frames, const std::string& mark);

enum class Mp4Kind { Audio, Video };
// An ISO Media file (brand M4A for Audio, mp42 for Video) whose one track holds frames AAC-LC
// frames of silence, 44.1 kHz mono; moov precedes mdat.
std::string silentMp4(Mp4Kind kind, int frames, const std::string& mark);

// Monkey's Audio 3.99 (normal compression), 16-bit stereo 44.1 kHz: one frame of blocks
// silent sample pairs.
std::string silentApe(int blocks);

}  // namespace standin
