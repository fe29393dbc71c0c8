// One entry of the listing that the gallery hands the sort index service to order: what
// the order file and the date lookup need of it. Plain data, any thread.
#pragma once

#include <cstdint>
#include <string>

struct SortIndexItem {
    std::wstring Path;       // the entry's full path, as listed
    std::int64_t Stamp = 0;  // the entry's last-write time, validating a cached date
    bool IsFolder = false;
};
