/*
 * Connects the PlaybackStores interface to the functions that do the work, passing arguments and
 * results through unchanged. It adds no lock, retry or state of its own.
 */
#include "persistence/PlaybackStores.h"

#include "persistence/PlaybackHistoryStore.h"
#include "persistence/TerminalEofJournal.h"

bool RegistryPlaybackStores::SaveResume(const MediaFileIdentity& identity, int64_t positionUs, int64_t durationUs,
                                        const TrackSelection& tracks) {
    // False can mean a lock wait that ran out, a position that cannot be stored, a registry
    // failure or a key held for another file.
    return PlaybackStateStore::Save(identity, positionUs, durationUs, tracks);
}

bool RegistryPlaybackStores::TryLoadResume(const MediaFileIdentity& identity, PlaybackStateRecord& record) {
    // Uses the short-wait lookup rather than Load, so false can also mean that the store was busy.
    return PlaybackStateStore::TryLoad(identity, record);
}

bool RegistryPlaybackStores::ResetAllPositions() { return PlaybackStateStore::ResetAllPositions(); }

bool RegistryPlaybackStores::RecordOpen(const MediaFileIdentity& identity) {
    return PlaybackHistoryStore::RecordOpen(identity);
}

bool RegistryPlaybackStores::RecordProgress(const MediaFileIdentity& identity, int64_t positionUs, int64_t durationUs) {
    return PlaybackHistoryStore::RecordProgress(identity, positionUs, durationUs);
}

bool RegistryPlaybackStores::SetFavorite(const MediaFileIdentity& identity, bool favorite) {
    return PlaybackHistoryStore::SetFavorite(identity, favorite);
}

bool RegistryPlaybackStores::SetUnavailable(const std::wstring& identityPath, bool unavailable) {
    return PlaybackHistoryStore::SetUnavailable(identityPath, unavailable);
}

bool RegistryPlaybackStores::RemoveEntry(const std::wstring& identityPath) {
    return PlaybackHistoryStore::Remove(identityPath);
}

bool RegistryPlaybackStores::ClearHistory() { return PlaybackHistoryStore::ClearAll(); }

TerminalUpdateResult RegistryPlaybackStores::ApplyTerminalUpdate(const TerminalIntent& intent) {
    // The leading :: selects the free function. Without it the name would resolve to this member,
    // which would call itself without end. The other calls written this way need it for the same
    // reason.
    return ::ApplyTerminalUpdate(intent);
}

bool RegistryPlaybackStores::ListIntents(std::vector<TerminalIntent>& intents) {
    return TerminalEofJournal::List(intents);
}

bool RegistryPlaybackStores::IsIntentStoredExactly(const TerminalIntent& intent) {
    return ::IsIntentStoredExactly(intent);
}

bool RegistryPlaybackStores::IsIntentFileMissing(const TerminalIntent& intent) { return ::IsIntentFileMissing(intent); }

ReplayOutcome RegistryPlaybackStores::ReplayTerminalIntent(const TerminalIntent& intent) {
    return ::ReplayTerminalIntent(intent);
}

bool RegistryPlaybackStores::ClearJournal() { return TerminalEofJournal::ClearAll(); }

// Each call makes a new object. The class has no fields, so separate instances behave alike and
// reach the same registry data.
std::shared_ptr<PlaybackStores> MakeRegistryPlaybackStores() { return std::make_shared<RegistryPlaybackStores>(); }
