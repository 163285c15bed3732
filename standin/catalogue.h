// SPDX-License-Identifier: MIT
// The stand-in's built-in song catalogue, shared by the search and details routes.
#pragma once

#include <string>
#include <vector>

namespace standin {

struct Song {
    std::string library;  // one of qq kw xm kg bd wy
    std::string mid;      // unique over all libraries, [A-Za-z0-9] only
    std::string title;    // as the service shows it, mark-up and all
    std::string album;
    std::vector<std::string> singers;  // in credit order
    int seconds = 0;
    std::vector<std::string> formats;  // subset of allFormats(), in that order
};

// Library keys in the order the service lists them.
const std::vector<std::string>& libraryKeys();

bool isLibraryKey(const std::string& key);

// Format names the details route may offer, in the order it offers them.
const std::vector<std::string>& allFormats();

// Every song of every library, in catalogue order.
const std::vector<Song>& catalogue();

// nullptr when no song has that mid.
const Song* findSong(const std::string& mid);

bool hasFormat(const Song& song, const std::string& format);

}  // namespace standin
