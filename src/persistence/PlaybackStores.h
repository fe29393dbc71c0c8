// The store operations the progress writer and the history services run in the
// background, as one interface so that a test can wrap them (block a write on an event,
// fail one) while the rest still reaches the registry. RegistryPlaybackStores is the
// product's implementation: each call goes straight to the resume store, the history
// store, the end-of-file journal or (for the replay's file test) the file system.
// Callers hold TerminalEofLock where their own rules say so; nothing here takes it. Any
// thread may call.
#pragma once

#include "persistence/MediaFileIdentity.h"
#include "persistence/PlaybackStateStore.h"
#include "persistence/TerminalIntent.h"
#include "persistence/TerminalUpdate.h"
#include "persistence/TrackSelection.h"

#include <memory>
#include <string>
#include <vector>

class PlaybackStores {
public:
    virtual ~PlaybackStores() = default;

    // Resume store.
    virtual bool SaveResume(const MediaFileIdentity& identity, int64_t positionUs, int64_t durationUs,
                            const TrackSelection& tracks) = 0;
    virtual bool TryLoadResume(const MediaFileIdentity& identity, PlaybackStateRecord& record) = 0;
    virtual bool ResetAllPositions() = 0;

    // History store.
    virtual bool RecordOpen(const MediaFileIdentity& identity) = 0;
    virtual bool RecordProgress(const MediaFileIdentity& identity, int64_t positionUs, int64_t durationUs) = 0;
    virtual bool SetFavorite(const MediaFileIdentity& identity, bool favorite) = 0;
    virtual bool SetUnavailable(const std::wstring& identityPath, bool unavailable) = 0;
    virtual bool RemoveEntry(const std::wstring& identityPath) = 0;
    virtual bool ClearHistory() = 0;

    // End-of-file journal and its updates.
    virtual TerminalUpdateResult ApplyTerminalUpdate(const TerminalIntent& intent) = 0;
    virtual bool ListIntents(std::vector<TerminalIntent>& intents) = 0;
    virtual bool IsIntentStoredExactly(const TerminalIntent& intent) = 0;
    virtual bool IsIntentFileMissing(const TerminalIntent& intent) = 0;  // a file probe, no registry
    virtual ReplayOutcome ReplayTerminalIntent(const TerminalIntent& intent) = 0;
    virtual bool ClearJournal() = 0;
};

class RegistryPlaybackStores : public PlaybackStores {
public:
    bool SaveResume(const MediaFileIdentity& identity, int64_t positionUs, int64_t durationUs,
                    const TrackSelection& tracks) override;
    bool TryLoadResume(const MediaFileIdentity& identity, PlaybackStateRecord& record) override;
    bool ResetAllPositions() override;
    bool RecordOpen(const MediaFileIdentity& identity) override;
    bool RecordProgress(const MediaFileIdentity& identity, int64_t positionUs, int64_t durationUs) override;
    bool SetFavorite(const MediaFileIdentity& identity, bool favorite) override;
    bool SetUnavailable(const std::wstring& identityPath, bool unavailable) override;
    bool RemoveEntry(const std::wstring& identityPath) override;
    bool ClearHistory() override;
    TerminalUpdateResult ApplyTerminalUpdate(const TerminalIntent& intent) override;
    bool ListIntents(std::vector<TerminalIntent>& intents) override;
    bool IsIntentStoredExactly(const TerminalIntent& intent) override;
    bool IsIntentFileMissing(const TerminalIntent& intent) override;
    ReplayOutcome ReplayTerminalIntent(const TerminalIntent& intent) override;
    bool ClearJournal() override;
};

std::shared_ptr<PlaybackStores> MakeRegistryPlaybackStores();
