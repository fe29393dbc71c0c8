// The journal of pending end-of-file updates: one checksummed IntentV2 blob per file
// under HKCU\Software\Q9\Z9IzevaVuvida\TerminalEOF\<key name>, serialised by the journal
// mutex (each operation waits 500 ms; a holder of TerminalEofLock passes at once).
// Background threads only (progress writer, history services, reconciliation). No
// operation throws or logs; every failure is false.
#pragma once

#include "persistence/TerminalIntent.h"

#include <windows.h>

#include <string>
#include <vector>

namespace TerminalEofJournal {

inline constexpr wchar_t kKeyPath[] = L"Software\\Q9\\Z9IzevaVuvida\\TerminalEOF";
inline constexpr size_t kListLimit = 4096;  // subkeys at or past this index fail the listing

bool ParseIntent(const std::vector<uint8_t>& blob, TerminalIntent& intent);
// Reads and parses the IntentV2 value of an open record subkey.
bool ReadIntent(HKEY recordKey, TerminalIntent& intent);
std::wstring KeyName(const TerminalIntent& intent);

// Every stored intent in enumeration order; false (output untouched) when the journal
// cannot be read whole, one bad record included.
bool List(std::vector<TerminalIntent>& intents);
// True when exactly this intent is stored (now or already) and flushed; a different
// intent of the same file blocks it.
bool Add(const TerminalIntent& intent);
// True when no intent of this file remains; a stored intent that differs in path, size,
// time, position, serial or stamp is left in place.
bool Remove(const TerminalIntent& intent);
bool ClearAll();

}  // namespace TerminalEofJournal
