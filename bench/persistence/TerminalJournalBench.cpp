// The end-of-file journal's Add, Remove and List (16 and 1,000 stored intents) against the
// bare mutex and registry calls each must make, on a journal of the same blobs under a key
// of its own: the named mutex, the key opens, the value reads, the write or delete and the
// flush.
#include "BareRegistryCalls.h"
#include "BenchClock.h"

#include "persistence/TerminalEofJournal.h"
#include "persistence/TerminalIntent.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kProductKey[] = L"Software\\Q9\\Z9IzevaVuvida";
constexpr wchar_t kBareJournal[] = L"Software\\Q9\\Z9IzevaVuvida\\BenchBareEOF";
constexpr wchar_t kBareMutex[] = L"Local\\Z9IzevaVuvida.Bench.BareEOF";
constexpr wchar_t kValueName[] = L"IntentV2";
constexpr REGSAM kWriteAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr int kSmallJournal = 16;
constexpr int kLargeJournal = 1000;
constexpr int kChangesPerRound = 20;
constexpr int kChangePairs = 15;

// One intent with the bare side's copy of what the journal stores for it.
struct StoredIntent {
    TerminalIntent Intent;
    std::wstring KeyName;
    std::vector<uint8_t> Blob;
};

StoredIntent MakeIntent(const std::wstring& name, int n) {
    StoredIntent stored;
    TerminalIntent& intent = stored.Intent;
    intent.Identity = {L"C:\\VIDEOS\\JOURNAL\\" + name + L" " + std::to_wstring(n) + L".MKV", 1'000'000 + n, 2'000 + n};
    intent.Tracks.AudioTrackKey = L"audio/1";
    intent.Tracks.AudioTrackLabel = L"English";
    intent.Tracks.SubtitleTrackKey = L"spu/2";
    intent.Tracks.SubtitleTrackLabel = L"English (SDH)";
    intent.Tracks.SelectedAudio = intent.Tracks.SelectedSubtitle = true;
    intent.PositionUs = 5'400'000'000;
    intent.WatchSessionSerial = 7;
    intent.UpdatedFileTime = 133'000'000'000'000'000ULL + n;
    stored.KeyName = TerminalEofJournal::KeyName(intent);
    EncodeTerminalIntent(intent, stored.Blob);
    return stored;
}

// The journal lock as the product takes it: open the named mutex, wait, release, close.
class BareLock {
public:
    BareLock() : Mutex(CreateMutexW(nullptr, FALSE, kBareMutex)) {
        const DWORD wait = Mutex ? WaitForSingleObject(Mutex, 500) : WAIT_FAILED;
        Owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }
    ~BareLock() {
        if (Owned) ReleaseMutex(Mutex);
        if (Mutex) CloseHandle(Mutex);
    }
    bool Owned = false;

private:
    HANDLE Mutex;
};

// The size query and the read of a record's blob.
bool BareReadBlob(HKEY record) {
    BYTE blob[2048];
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(record, kValueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size > sizeof blob) {
        return false;
    }
    return RegQueryValueExW(record, kValueName, nullptr, &type, blob, &size) == ERROR_SUCCESS;
}

bool BareAdd(const StoredIntent& stored) {
    BareLock lock;
    HKEY journal = nullptr, record = nullptr;
    bool ok = lock.Owned &&
              RegCreateKeyExW(HKEY_CURRENT_USER, kBareJournal, 0, nullptr, REG_OPTION_NON_VOLATILE, kWriteAccess,
                              nullptr, &journal, nullptr) == ERROR_SUCCESS &&
              RegCreateKeyExW(journal, stored.KeyName.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kWriteAccess,
                              nullptr, &record, nullptr) == ERROR_SUCCESS &&
              RegQueryValueExW(record, kValueName, nullptr, nullptr, nullptr, nullptr) == ERROR_FILE_NOT_FOUND &&
              RegSetValueExW(record, kValueName, 0, REG_BINARY, stored.Blob.data(),
                             static_cast<DWORD>(stored.Blob.size())) == ERROR_SUCCESS &&
              RegFlushKey(record) == ERROR_SUCCESS;
    if (record) RegCloseKey(record);
    if (journal) RegCloseKey(journal);
    return ok;
}

bool BareRemove(const StoredIntent& stored) {
    BareLock lock;
    HKEY journal = nullptr, record = nullptr;
    bool ok =
        lock.Owned && RegOpenKeyExW(HKEY_CURRENT_USER, kBareJournal, 0, kWriteAccess, &journal) == ERROR_SUCCESS &&
        RegOpenKeyExW(journal, stored.KeyName.c_str(), 0, KEY_READ, &record) == ERROR_SUCCESS && BareReadBlob(record);
    if (record) RegCloseKey(record);
    ok =
        ok && RegDeleteTreeW(journal, stored.KeyName.c_str()) == ERROR_SUCCESS && RegFlushKey(journal) == ERROR_SUCCESS;
    if (journal) RegCloseKey(journal);
    return ok;
}

// True when `expected` records were enumerated and read.
bool BareList(size_t expected) {
    BareLock lock;
    HKEY journal = nullptr;
    if (!lock.Owned || RegOpenKeyExW(HKEY_CURRENT_USER, kBareJournal, 0, KEY_READ, &journal) != ERROR_SUCCESS) {
        return false;
    }
    const size_t read = z9bench::BareReadSubkeys(journal, [](HKEY record) {
        return RegQueryValueExW(record, kValueName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
               BareReadBlob(record);
    });
    RegCloseKey(journal);
    return read == expected;
}

bool ProductList(size_t expected) {
    std::vector<TerminalIntent> intents;
    return TerminalEofJournal::List(intents) && intents.size() == expected;
}

// Both journals filled up to `count` stored intents.
bool FillTo(std::vector<StoredIntent>& stored, int count) {
    while (static_cast<int>(stored.size()) < count) {
        stored.push_back(MakeIntent(L"LISTED", static_cast<int>(stored.size())));
        if (!TerminalEofJournal::Add(stored.back().Intent) || !BareAdd(stored.back())) return false;
    }
    return true;
}

// Add and Remove of the same intents on top of the small journal, which each pair leaves as
// it found it: product adds, bare adds, product removes, bare removes.
void CompareChanges(z9bench::Summary& summary) {
    std::vector<StoredIntent> changes;
    for (int n = 0; n < kChangesPerRound; ++n) changes.push_back(MakeIntent(L"CHANGED", n));
    std::vector<double> productAdd, bareAdd, productRemove, bareRemove;
    std::string failure;
    const auto round = [&](auto call, std::vector<double>& into, const char* what) {
        size_t next = 0;
        double nanos = 0;
        if (!z9bench::TimeCalls(
                kChangesPerRound, [&] { return call(changes[next++]); }, nanos)) {
            if (failure.empty()) failure = std::string("a ") + what + " failed";
            return false;
        }
        into.push_back(nanos);
        return true;
    };
    for (int pair = 0; pair < kChangePairs && failure.empty(); ++pair) {
        round([](const StoredIntent& s) { return TerminalEofJournal::Add(s.Intent); }, productAdd, "product Add") &&
            round(BareAdd, bareAdd, "bare add") &&
            round([](const StoredIntent& s) { return TerminalEofJournal::Remove(s.Intent); }, productRemove,
                  "product Remove") &&
            round(BareRemove, bareRemove, "bare remove");
    }
    summary.Ratio("TerminalEofJournal::Add", z9bench::PairsFrom(productAdd, bareAdd, failure), 1.5);
    summary.Ratio("TerminalEofJournal::Remove", z9bench::PairsFrom(productRemove, bareRemove, failure), 1.5);
}

// List on journals filled up to `count` intents, in `pairs` rounds of `calls` calls.
void CompareList(z9bench::Summary& summary, std::vector<StoredIntent>& stored, int count, int pairs, int calls) {
    const std::string name = "TerminalEofJournal::List (" + std::to_string(count) + " intents)";
    if (!FillTo(stored, count)) {
        summary.Invalid(name, "the journals could not be filled");
        return;
    }
    summary.Ratio(name,
                  z9bench::RunPairs(
                      pairs, calls, [&] { return ProductList(count); }, [&] { return BareList(count); }),
                  1.5);
}

}  // namespace

int main() {
    RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
    z9bench::Summary summary;
    std::vector<StoredIntent> listed;
    CompareList(summary, listed, kSmallJournal, 15, 10);
    CompareChanges(summary);
    CompareList(summary, listed, kLargeJournal, 11, 1);
    RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
    return summary.Finish();
}
