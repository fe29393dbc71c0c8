// Contract of the stand-in libVLC engine's instance, media and player, through the
// import library of libvlc.dll: callback order and thread, stop, time and end of
// stream, errors, tracks, statistics and the fault switches.
#include "engine/RuntimeEnvironment.h"

#include <gtest/gtest.h>

#include <vlc/vlc.h>

#include "LibVlcLayoutChecks.h"
#include "StandinMedia.h"
#include "TestFolders.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives libvlc.dll through its public API and checks what it reports. Media are short text
// scripts written to a temporary folder; the fixture plays them, and PlayerEvents turns each
// callback it receives into a string such as "state=2" that a test can wait for. Extra exports
// with the prefix standin_, looked up by name at run time, let a test read recorded settings, hold
// a thread at a named point or freeze the clock. With the clock frozen, a test starts playback,
// advances time by an exact number of microseconds and then compares times and counters with
// computed values.
template <typename T>
T StandinExport(const char* name) {
    // GetModuleHandleW finds only a module that is already loaded and adds no reference to it. A
    // missing export gives null, and nothing checks T against the real signature, so each caller
    // must spell it exactly.
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"libvlc.dll"), name)));
}

// Everything the player reported, in order, with the thread and overlap it came on.
class PlayerEvents {
public:
    // Lambdas without captures convert to the plain function pointers the table needs. Their first
    // argument is the opaque pointer given to libvlc_media_player_new, which therefore has to be
    // the PlayerEvents object itself.
    PlayerEvents() {
        Cbs.on_media_changed = [](void* o, libvlc_media_t*) { Self(o)->Add("media_changed"); };
        Cbs.on_media_stopping = [](void* o, libvlc_media_t*, libvlc_stopping_reason_t r) {
            Self(o)->Add("stopping_reason=" + std::to_string(r));
        };
        Cbs.on_state_changed = [](void* o, libvlc_state_t s) {
            PlayerEvents* self = Self(o);
            // Calling back into the player from a callback must neither deadlock nor
            // deliver a nested callback.
            if (self->Player) libvlc_media_player_get_state(self->Player);
            self->Add("state=" + std::to_string(s));
        };
        Cbs.on_track_selection_changed = [](void* o, libvlc_track_type_t type, const char* from, const char* to) {
            // A null id is written as "-", so "selected 2 ->spu/3" means that no text track was
            // selected before and "selected 2 spu/3>-" that none is selected now.
            Self(o)->Add("selected " + std::to_string(type) + " " + (from ? from : "-") + ">" + (to ? to : "-"));
        };
        Cbs.on_rate_changed = [](void* o, float rate) {
            // The rate becomes a whole percentage so that it compares exactly as text: 4.0 gives
            // "rate=400".
            Self(o)->Add("rate=" + std::to_string(static_cast<int>(rate * 100)));
        };
        Cbs.on_length_changed = [](void* o, libvlc_time_t length) { Self(o)->Add("length=" + std::to_string(length)); };
    }

    void Add(const std::string& event) {
        // The counter is above zero while another thread is still inside Add, so a callback that
        // arrives at that moment marks the overlap. The flag is not cleared again.
        if (Inside.fetch_add(1) != 0) Overlapped = true;
        // The short sleep widens the window in which two concurrent callbacks would meet; without
        // it an overlap could easily slip by.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            // Both vectors grow under one lock, so index i in Threads belongs to event i in
            // Events. The stop test relies on this.
            std::lock_guard<std::mutex> guard(Lock);
            Events.push_back(event);
            Threads.push_back(GetCurrentThreadId());
        }
        Inside.fetch_sub(1);
        Changed.notify_all();
    }

    // Searches the whole history, so an event that came before the call counts at once. A second
    // occurrence of the same text cannot be awaited this way; poll the player's state for that.
    // Returns false after the timeout.
    bool WaitFor(const std::string& event, int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(Lock);
        return Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto& e : Events)
                if (e == event) return true;
            return false;
        });
    }

    std::vector<std::string> Snapshot() {
        // Returns a copy, so a caller can walk the list while callbacks keep adding to the
        // original.
        std::lock_guard<std::mutex> guard(Lock);
        return Events;
    }

    // Events of a kind, in order (e.g. every "state=").
    std::vector<std::string> Only(const std::string& prefix) {
        std::vector<std::string> out;
        // rfind with position 0 matches only at the start of the text, which makes it a prefix
        // test.
        for (const auto& e : Snapshot())
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }

    libvlc_media_player_cbs Cbs{};
    // Set once the player exists. While it is null, the state callback skips its call back into
    // the player, as for the separate players of the fault test.
    libvlc_media_player_t* Player = nullptr;
    // Guards Events and Threads; the overlap counter and flag are atomics because they are touched
    // outside it.
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::string> Events;
    std::vector<DWORD> Threads;
    std::atomic<int> Inside{0};
    std::atomic<bool> Overlapped{false};

private:
    static PlayerEvents* Self(void* opaque) { return static_cast<PlayerEvents*>(opaque); }
};

class StandinPlayer : public ::testing::Test {
protected:
    // The player gets pointers to Events and its callback table, so Events must outlive it.
    // Events.Player is filled in before any media is set, so state callbacks of a playing media
    // find it.
    void SetUp() override {
        Instance = libvlc_new(0, nullptr);
        ASSERT_NE(Instance, nullptr);
        Player = libvlc_media_player_new(Instance, &Events.Cbs, &Events);
        ASSERT_NE(Player, nullptr);
        Events.Player = Player;
    }
    // Runs even when an ASSERT in SetUp failed, hence the null checks. The player goes before the
    // instance it was made from, and both go before the Events member is destroyed.
    void TearDown() override {
        if (Player) libvlc_media_player_release(Player);
        if (Instance) libvlc_release(Instance);
    }

    libvlc_media_t* Media(const std::string& lines, const wchar_t* name = L"clip.standin") {
        const std::wstring path = Folder.File(name);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The caller owns the returned media reference and has to release it.
        EXPECT_TRUE(standin::WriteStandinMedia(path, lines));
        return libvlc_media_new_path(WideToUtf8(path).c_str());
    }

    // Sets the media and starts it; returns once it plays.
    void PlayMedia(const std::string& lines) {
        libvlc_media_t* media = Media(lines);
        libvlc_media_player_set_media(Player, media);
        libvlc_media_release(media);  // the player keeps its own reference
        ASSERT_EQ(libvlc_media_player_play(Player), 0);
        // Playback starts asynchronously: play only returns 0 for an accepted request, and the
        // state callback tells when the media really plays.
        ASSERT_TRUE(Events.WaitFor("state=2"));
    }

    z9test::TempFolder Folder;
    PlayerEvents Events;
    libvlc_instance_t* Instance = nullptr;
    libvlc_media_player_t* Player = nullptr;
};

// Polls `condition` while the stand-in's threads catch up (they tick every few ms).
template <typename F>
bool Eventually(F condition) {
    // Waits up to 250 x 20 ms, about 5 seconds, and then tries a last time. It stops at the first
    // success, so values the condition fills in, such as the statistics, are those that satisfied
    // it.
    for (int i = 0; i < 250; ++i) {
        if (condition()) return true;
        Sleep(20);
    }
    return condition();
}

TEST(StandinInstance, RecordsArgumentsCountsReferencesAndFailsOnRequest) {
    const char* const args[] = {"--no-video-title-show", "--aout=mmdevice"};
    libvlc_instance_t* instance = libvlc_new(2, args);
    ASSERT_NE(instance, nullptr);
    auto argument = StandinExport<const char* (*)(libvlc_instance_t*, size_t)>("standin_instance_argument");
    ASSERT_NE(argument, nullptr);
    EXPECT_STREQ(argument(instance, 0), "--no-video-title-show");
    EXPECT_STREQ(argument(instance, 1), "--aout=mmdevice");
    // The index after the last argument gives null, which marks the end of the list.
    EXPECT_EQ(argument(instance, 2), nullptr);
    // There are now two references, so the first release below returns despite the hold and the
    // instance stays readable.
    EXPECT_EQ(libvlc_retain(instance), instance);
    // The "release" hold stops only the call that frees the instance, as libVLC frees then.
    auto hold = StandinExport<void (*)(const char*, int)>("standin_hold");
    auto heldCalls = StandinExport<int (*)(const char*)>("standin_held_calls");
    ASSERT_TRUE(hold && heldCalls);
    hold("release", 1);
    libvlc_release(instance);  // returns: one reference left
    EXPECT_STREQ(argument(instance, 0), "--no-video-title-show");
    // The last release blocks on the hold, so it needs its own thread. The loop then waits up to
    // 2000 x 5 ms for the call to arrive there.
    std::thread last([instance] { libvlc_release(instance); });
    for (int wait = 0; wait < 2000 && heldCalls("release") == 0; ++wait) Sleep(5);
    EXPECT_EQ(heldCalls("release"), 1);
    // The hold must be lifted before the join, or the join would wait for a release that cannot
    // finish.
    hold("release", 0);
    last.join();
    EXPECT_EQ(libvlc_abi_version(), 0x040C0000);

    SetEnvironmentVariableW(L"STANDIN_VLC_FAIL_NEW", L"1");
    EXPECT_EQ(libvlc_new(0, nullptr), nullptr);
    // Passing null deletes the variable. Left set, it would make later libvlc_new calls in this
    // process fail too.
    SetEnvironmentVariableW(L"STANDIN_VLC_FAIL_NEW", nullptr);

    // The player switch needs a working instance, so one is created before the switch is set.
    instance = libvlc_new(0, nullptr);
    SetEnvironmentVariableW(L"STANDIN_VLC_FAIL_PLAYER_NEW", L"1");
    EXPECT_EQ(libvlc_media_player_new(instance, nullptr, nullptr), nullptr);
    SetEnvironmentVariableW(L"STANDIN_VLC_FAIL_PLAYER_NEW", nullptr);
    libvlc_release(instance);
}

TEST_F(StandinPlayer, MediaOpensAUtf8PathRecordsOptionsAndMakesAFileMrl) {
    // The name holds an umlaut and a space to exercise both the UTF-8 path and the escaping of the
    // MRL.
    libvlc_media_t* media = Media("", L"K\u00e4se clip.standin");
    libvlc_media_add_option(media, ":file-caching=300");
    libvlc_media_add_option_flag(media, ":q9-local-prefetch-ab", libvlc_media_option_unique);
    // Both calls carry the same option name, once without and once with a value. The unique flag
    // compares the name, so the list ends with two entries and index 2 is null.
    libvlc_media_add_option_flag(media, ":q9-local-prefetch-ab=2", libvlc_media_option_unique);
    auto option = StandinExport<const char* (*)(libvlc_media_t*, size_t, unsigned*)>("standin_media_option");
    unsigned flags = 0;
    EXPECT_STREQ(option(media, 0, &flags), ":file-caching=300");
    EXPECT_STREQ(option(media, 1, &flags), ":q9-local-prefetch-ab=2");  // unique replaced the first
    EXPECT_EQ(flags, static_cast<unsigned>(libvlc_media_option_unique));
    EXPECT_EQ(option(media, 2, &flags), nullptr);

    char* mrl = libvlc_media_get_mrl(media);
    // The text is copied first, because the string belongs to the library's allocator and has to
    // go back through libvlc_free.
    const std::string text(mrl);
    libvlc_free(mrl);
    EXPECT_EQ(text.rfind("file:///", 0), 0u) << text;
    // The umlaut is the two UTF-8 bytes C3 A4, escaped as %C3%A4, and the space becomes %20.
    EXPECT_NE(text.find("K%C3%A4se%20clip.standin"), std::string::npos) << text;
    libvlc_media_stats_t stats;
    EXPECT_FALSE(libvlc_media_get_stats(media, &stats));  // nothing played yet
    libvlc_media_player_set_media(Player, media);
    libvlc_media_release(media);
    ASSERT_EQ(libvlc_media_player_play(Player), 0);
    EXPECT_TRUE(Events.WaitFor("state=2"));  // the UTF-8 path opened
}

TEST_F(StandinPlayer, CallbacksComeInOrderFromOneStandinThreadAndNeverOverlap) {
    PlayMedia("duration=400");
    ASSERT_TRUE(Events.WaitFor("state=4"));
    const auto events = Events.Snapshot();
    const std::vector<std::string> states = Events.Only("state=");
    // The numbers do not follow the order in time: Stopping is 5 and comes before Stopped, which
    // is 4.
    EXPECT_EQ(states, (std::vector<std::string>{"state=1", "state=2", "state=5", "state=4"}));
    EXPECT_EQ(events.front(), "media_changed");
    EXPECT_EQ(Events.Only("stopping_reason="), std::vector<std::string>{"stopping_reason=1"});  // end of stream
    // Scripts give milliseconds while the API reports microseconds, so 400 becomes 400000. The
    // length is expected exactly once.
    EXPECT_EQ(Events.Only("length="), std::vector<std::string>{"length=400000"});
    for (DWORD thread : Events.Threads) {
        EXPECT_NE(thread, GetCurrentThreadId());
        EXPECT_EQ(thread, Events.Threads.front());
    }
    EXPECT_FALSE(Events.Overlapped);
    EXPECT_EQ(libvlc_media_player_get_state(Player), libvlc_Stopped);
}

TEST_F(StandinPlayer, StopAsyncReturnsAtOnceAndEndsInStopped) {
    EXPECT_EQ(libvlc_media_player_stop_async(Player), -1);  // nothing to stop
    PlayMedia("duration=60000");
    // Marks where the events of the stop begin, so that the thread check below covers only what
    // follows.
    const auto before = Events.Snapshot().size();
    // The player's thread stops short of Stopped until the test lets it go: a call that
    // waited for the stop would never return.
    struct StopHeld {
        void (*Hold)(const char*, int) = StandinExport<void (*)(const char*, int)>("standin_hold");
        StopHeld() { Hold("stopping", 1); }
        // Lifting the hold in the destructor also covers an ASSERT that leaves the block early;
        // otherwise the player's thread would stay held.
        ~StopHeld() { Hold("stopping", 0); }
    };
    auto held = StandinExport<int (*)(const char*)>("standin_held_calls");
    {
        StopHeld stop;
        ASSERT_EQ(libvlc_media_player_stop_async(Player), 0);
        // Once the thread is parked at the hold, Stopping is a steady state. Reading the state
        // before that would race with the player's thread.
        ASSERT_TRUE(Eventually([&] { return held("stopping") == 1; }));
        EXPECT_EQ(libvlc_media_player_get_state(Player), libvlc_Stopping);
    }
    ASSERT_TRUE(Events.WaitFor("state=4"));
    // Nothing was reported from inside the call: every event came on the player's thread.
    {
        std::lock_guard<std::mutex> guard(Events.Lock);
        for (size_t i = before; i < Events.Threads.size(); ++i) EXPECT_NE(Events.Threads[i], GetCurrentThreadId());
    }
    // Reason 2 is libvlc_stopping_reason_user; an end of stream gives 1 instead.
    EXPECT_EQ(Events.Only("stopping_reason="), std::vector<std::string>{"stopping_reason=2"});
    const auto states = Events.Only("state=");
    EXPECT_EQ(states[states.size() - 2], "state=5");
    EXPECT_EQ(libvlc_media_player_stop_async(Player), -1);
}

// The stand-in's clock (libvlccore.dll), taken over by a test.
struct FrozenClock {
    // Looks up both function pointers before freezing, so the destructor has a Thaw to call. Tests
    // create the object before PlayMedia, so playback begins at time 0 and stays there until
    // Advance.
    FrozenClock() {
        const HMODULE core = GetModuleHandleW(L"libvlccore.dll");
        Advance =
            reinterpret_cast<void (*)(int64_t)>(reinterpret_cast<void*>(GetProcAddress(core, "standin_clock_advance")));
        Thaw = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(core, "standin_clock_thaw")));
        reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(core, "standin_clock_freeze")))();
    }
    // The object is local to a test body, so the clock runs again before TearDown releases the
    // player.
    ~FrozenClock() { Thaw(); }
    void (*Advance)(int64_t) = nullptr;
    void (*Thaw)() = nullptr;
};

// Counters grow with the time played and never with a seek; the length can be learnt
// late.
TEST_F(StandinPlayer, StatisticsGrowWithPlayedTimeAndTheLengthMayComeLate) {
    FrozenClock clock;
    // 8000000 bits per second are 1000000 bytes for each second played, which gives the byte
    // counts below. The length stays 0 until the media time passes 2000 ms.
    PlayMedia("duration=60000\nlength_known_at=2000\nbitrate=8000000");
    EXPECT_EQ(libvlc_media_player_get_length(Player), 0);
    clock.Advance(1000000);
    libvlc_media_t* media = libvlc_media_player_get_media(Player);
    libvlc_media_stats_t stats{};
    ASSERT_TRUE(Eventually([&] { return libvlc_media_get_stats(media, &stats) && stats.i_read_bytes == 1000000; }));
    ASSERT_EQ(libvlc_media_player_set_time(Player, 30000000, false), 0);
    // The seek to 30 s lies beyond the 2 s mark, so the length is now known.
    EXPECT_EQ(libvlc_media_player_get_length(Player), 60000000);
    clock.Advance(500000);
    // Only the half second played since the seek is added, 1000000 + 500000, and not the 29
    // seconds jumped over.
    ASSERT_TRUE(Eventually([&] { return libvlc_media_get_stats(media, &stats) && stats.i_read_bytes == 1500000; }));
    ASSERT_EQ(libvlc_media_player_set_time(Player, 1000000, false), 0);  // back: nothing is taken away
    clock.Advance(500000);
    ASSERT_TRUE(Eventually([&] { return libvlc_media_get_stats(media, &stats) && stats.i_read_bytes == 2000000; }));
    libvlc_media_release(media);
}

TEST_F(StandinPlayer, TimeFollowsTheClockAtTheRateAndSeeksLandWhereAsked) {
    FrozenClock clock;
    EXPECT_EQ(libvlc_media_player_get_time(Player), -1);  // no media
    PlayMedia("duration=60000\nkeyframe=2000");
    EXPECT_EQ(libvlc_media_player_get_length(Player), 60000000);
    EXPECT_TRUE(libvlc_media_player_is_seekable(Player));
    EXPECT_EQ(libvlc_media_player_get_time(Player), 0);
    clock.Advance(1500000);
    EXPECT_EQ(libvlc_media_player_get_time(Player), 1500000);

    ASSERT_EQ(libvlc_media_player_set_time(Player, 7500000, false), 0);  // precise
    EXPECT_EQ(libvlc_media_player_get_time(Player), 7500000);
    // With a keyframe every 2 s, 7.5 s falls back to the third one, at 6 s.
    ASSERT_EQ(libvlc_media_player_set_time(Player, 7500000, true), 0);  // fast: the keyframe before
    EXPECT_EQ(libvlc_media_player_get_time(Player), 6000000);

    libvlc_media_player_set_pause(Player, 1);
    // The pause takes effect asynchronously. Advancing before it is reported could count part of
    // the step as played time.
    ASSERT_TRUE(Events.WaitFor("state=3"));
    clock.Advance(1000000);
    EXPECT_EQ(libvlc_media_player_get_time(Player), 6000000);

    ASSERT_EQ(libvlc_media_player_set_rate(Player, 4.0f), 0);
    EXPECT_TRUE(Events.WaitFor("rate=400"));
    libvlc_media_player_set_pause(Player, 0);
    // "state=2" is already in the history from the first start, so WaitFor would return at once;
    // the current state is polled instead.
    ASSERT_TRUE(Eventually([&] { return libvlc_media_player_get_state(Player) == libvlc_Playing; }));
    clock.Advance(250000);
    // 250000 microseconds at rate 4 are 1000000 of media time, on top of the 6000000 where the
    // pause held it.
    EXPECT_EQ(libvlc_media_player_get_time(Player), 7000000);

    // End of stream at the media's length, reported with its reason.
    clock.Advance(14000000);
    // At rate 4 the 14 s step is worth 56 s of media, which from 7 s passes the 60 s length and
    // ends the stream.
    ASSERT_TRUE(Events.WaitFor("state=4"));
    EXPECT_EQ(Events.Only("stopping_reason="), std::vector<std::string>{"stopping_reason=1"});
    EXPECT_EQ(libvlc_media_player_set_time(Player, 1000000, false), -1);  // nothing plays
}

TEST_F(StandinPlayer, ScriptedFaultsAndBrokenFilesEndWithReasonError) {
    struct Case {
        const char* lines;
        bool writeAsMedia;
    };
    for (const Case& c : {Case{"not stand-in media", false}, Case{"duration=5000\nerror_at=100", true}}) {
        SCOPED_TRACE(c.lines);
        // Each case has its own event list and player, because the events of the first case would
        // satisfy the waits of the second.
        PlayerEvents events;
        libvlc_media_player_t* player = libvlc_media_player_new(Instance, &events.Cbs, &events);
        const std::wstring path = Folder.File(L"fault.bin");
        // The first case writes raw bytes that are no valid script, so opening fails; the second
        // opens, plays and fails at 100 ms.
        if (c.writeAsMedia) ASSERT_TRUE(standin::WriteStandinMedia(path, c.lines));
        else ASSERT_TRUE(z9test::WriteFileBytes(path, c.lines));
        libvlc_media_t* media = libvlc_media_new_path(WideToUtf8(path).c_str());
        libvlc_media_player_set_media(player, media);
        libvlc_media_release(media);
        ASSERT_EQ(libvlc_media_player_play(player), 0);
        ASSERT_TRUE(events.WaitFor("state=6"));
        ASSERT_TRUE(events.WaitFor("stopping_reason=0"));
        EXPECT_EQ(libvlc_media_player_get_state(player), libvlc_Error);
        // After an error the player stays in Error until it is stopped, so here stop_async
        // succeeds and leads to Stopped.
        ASSERT_EQ(libvlc_media_player_stop_async(player), 0);
        ASSERT_TRUE(events.WaitFor("state=4"));
        // Has to happen inside the loop body, while the local event list still exists.
        libvlc_media_player_release(player);
    }
}

TEST_F(StandinPlayer, StallFreezesTimeWhilePlayingUntilASeek) {
    FrozenClock clock;
    PlayMedia("duration=60000\nstall_at=100");
    // The step goes 50 ms beyond the stall, and the time must stay pinned at 100 ms, which is
    // 100000 microseconds.
    clock.Advance(150000);
    ASSERT_TRUE(Eventually([&] { return libvlc_media_player_get_time(Player) == 100000; }));
    clock.Advance(1000000);
    EXPECT_EQ(libvlc_media_player_get_time(Player), 100000);
    // The state does not reveal a stall; only the time that stops moving does.
    EXPECT_EQ(libvlc_media_player_get_state(Player), libvlc_Playing);
    ASSERT_EQ(libvlc_media_player_set_time(Player, 2000000, false), 0);
    clock.Advance(100000);
    // The seek releases the stall, so the clock counts again from its target: 2000000 + 100000.
    EXPECT_EQ(libvlc_media_player_get_time(Player), 2100000);
}

TEST_F(StandinPlayer, TracksAreListedAndSelectionIsReported) {
    // A track line holds id, name, language and codec. The codec is a four-character code, which
    // is why "a52 " keeps its trailing space.
    PlayMedia(
        "duration=60000\naudio=1|English|en|mp4a\naudio=2|Deutsch|de|a52 \nsubtitle=3|Forced|en|subt\n"
        "codec_description=mp4a|Stand-in AAC");
    libvlc_media_tracklist_t* audio = libvlc_media_player_get_tracklist(Player, libvlc_track_audio, false);
    ASSERT_EQ(libvlc_media_tracklist_count(audio), 2u);
    libvlc_media_track_t* second = libvlc_media_tracklist_at(audio, 1);
    EXPECT_STREQ(second->psz_id, "audio/2");
    EXPECT_STREQ(second->psz_name, "Deutsch");
    EXPECT_STREQ(second->psz_language, "de");
    EXPECT_FALSE(second->selected);
    // The first audio track is selected from the start, while a subtitle track stays unselected
    // until it is asked for.
    EXPECT_TRUE(libvlc_media_tracklist_at(audio, 0)->selected);
    EXPECT_STREQ(libvlc_media_get_codec_description(libvlc_track_audio, libvlc_media_tracklist_at(audio, 0)->i_codec),
                 "Stand-in AAC");
    // The track belongs to the list, so it must be used before the list is deleted. A track from
    // get_selected_track is a separate reference and is released by itself.
    libvlc_media_player_select_track(Player, second);
    libvlc_media_tracklist_delete(audio);
    EXPECT_TRUE(Events.WaitFor("selected 0 audio/1>audio/2"));

    libvlc_media_player_select_tracks_by_ids(Player, libvlc_track_text, "spu/3");
    EXPECT_TRUE(Events.WaitFor("selected 2 ->spu/3"));
    libvlc_media_track_t* text = libvlc_media_player_get_selected_track(Player, libvlc_track_text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->psz_id, "spu/3");
    libvlc_media_track_release(text);
    libvlc_media_player_select_tracks_by_ids(Player, libvlc_track_text, "");
    EXPECT_TRUE(Events.WaitFor("selected 2 spu/3>-"));
    EXPECT_EQ(libvlc_media_player_get_selected_track(Player, libvlc_track_text), nullptr);
}

TEST_F(StandinPlayer, StatisticsAdvanceWhilePlayingAndSettingsAreRecorded) {
    FrozenClock clock;
    PlayMedia("duration=60000\nfps=50\nbitrate=8000000");
    libvlc_media_t* media = libvlc_media_player_get_media(Player);
    ASSERT_NE(media, nullptr);
    clock.Advance(2000000);
    libvlc_media_stats_t stats{};
    // 2 s at 50 frames per second are 100 decoded pictures, and 2 s at 8000000 bits per second are
    // 2000000 bytes.
    ASSERT_TRUE(Eventually([&] { return libvlc_media_get_stats(media, &stats) && stats.i_decoded_video == 100; }));
    EXPECT_EQ(stats.i_read_bytes, 2000000u);
    EXPECT_FLOAT_EQ(stats.f_input_bitrate, 1.0f);  // bytes per microsecond
    libvlc_media_release(media);

    EXPECT_EQ(libvlc_audio_output_set(Player, "wasapi"), 0);
    EXPECT_EQ(libvlc_audio_output_set(Player, "no such output"), -1);
    auto text = StandinExport<const char* (*)(libvlc_media_player_t*, const char*)>("standin_player_text");
    // The refused output name leaves the earlier choice in place, just as the refused volume of
    // 201 leaves 80 below.
    EXPECT_STREQ(text(Player, "audio_output"), "wasapi");
    EXPECT_EQ(libvlc_audio_set_volume(Player, 80), 0);
    EXPECT_EQ(libvlc_audio_set_volume(Player, 201), -1);
    EXPECT_EQ(libvlc_audio_get_volume(Player), 80);
    EXPECT_EQ(libvlc_audio_set_delay(Player, 250000), 0);
    EXPECT_EQ(libvlc_audio_get_delay(Player), 250000);
    libvlc_video_set_display_fit(Player, libvlc_video_fit_larger);
    libvlc_video_set_scale(Player, 1.5f);
    libvlc_video_set_spu_text_scale(Player, 9.0f);
    EXPECT_EQ(libvlc_video_get_display_fit(Player), libvlc_video_fit_larger);
    EXPECT_FLOAT_EQ(libvlc_video_get_scale(Player), 1.5f);
    EXPECT_FLOAT_EQ(libvlc_video_get_spu_text_scale(Player), 5.0f);  // clamped to the valid range
    // A slave is given as an MRL, so a plain path without a scheme is refused and not recorded;
    // the next one becomes slave0.
    EXPECT_EQ(libvlc_media_player_add_slave(Player, libvlc_media_slave_type_subtitle, "C:\\no-scheme.srt", true), -1);
    EXPECT_EQ(libvlc_media_player_add_slave(Player, libvlc_media_slave_type_subtitle, "file:///C:/a.srt", true), 0);
    EXPECT_STREQ(text(Player, "slave0"), "file:///C:/a.srt");
}

// The player's own subtitle choices, as libVLC makes them: a track selected by itself at a
// media time, and an added slave that appears as a track and is selected a moment later.
TEST_F(StandinPlayer, SubtitleTracksTheRuntimeSelectsByItself) {
    FrozenClock clock;
    PlayMedia("duration=60000\nsubtitle=3|Deutsch|de|subt\nsubtitle_autoselect_at=1000");
    // Stops 1 ms short of the scripted selection at 1000 ms, to show that it does not come early.
    // The further 1000 microseconds reach it exactly.
    clock.Advance(999000);
    ASSERT_TRUE(Eventually([&] { return libvlc_media_player_get_time(Player) >= 999; }));
    EXPECT_EQ(libvlc_media_player_get_selected_track(Player, libvlc_track_text), nullptr);
    clock.Advance(1000);
    EXPECT_TRUE(Events.WaitFor("selected 2 ->spu/3"));
    EXPECT_EQ(libvlc_media_player_add_slave(Player, libvlc_media_slave_type_subtitle, "file:///C:/b.srt", true), 0);
    // The added slave becomes a track with id spu/900 and takes over the selection, although the
    // frozen clock has not moved on.
    EXPECT_TRUE(Events.WaitFor("selected 2 spu/3>spu/900"));
    libvlc_media_tracklist_t* texts = libvlc_media_player_get_tracklist(Player, libvlc_track_text, false);
    ASSERT_EQ(libvlc_media_tracklist_count(texts), 2u);
    // The new track comes after the scripted one in the list, so it has index 1.
    EXPECT_TRUE(libvlc_media_tracklist_at(texts, 1)->selected);
    libvlc_media_tracklist_delete(texts);
}

// Log lines come from the stand-in's own threads, with their module, and a media can
// ask for the fixed lines of the extended runtime.
struct LogSink {
    std::mutex Lock;
    std::vector<std::string> Lines;  // "level module text"
    std::vector<DWORD> Threads;

    static void Callback(void* data, int level, const libvlc_log_t* ctx, const char* fmt, va_list args) {
        auto* sink = static_cast<LogSink*>(data);
        char text[1500];
        // The argument list is valid only during the call, so the text is formatted here. Longer
        // messages are cut to 1499 characters and the terminator.
        vsnprintf(text, sizeof text, fmt, args);
        const char* module = nullptr;
        libvlc_log_get_context(ctx, &module, nullptr, nullptr);
        std::lock_guard<std::mutex> guard(sink->Lock);
        // The module name is copied into the line before the callback returns; a null one is shown
        // as "?".
        sink->Lines.push_back(std::to_string(level) + " " + (module ? module : "?") + " " + text);
        sink->Threads.push_back(GetCurrentThreadId());
    }
    bool Has(const std::string& line) {
        std::lock_guard<std::mutex> guard(Lock);
        for (const auto& l : Lines)
            if (l == line) return true;
        return false;
    }
};

TEST_F(StandinPlayer, LogLinesComeFromStandinThreadsWithTheirModule) {
    LogSink sink;
    // The sink is a local object, so logging must be unset before the test body ends.
    libvlc_log_set(Instance, &LogSink::Callback, &sink);
    // A log line holds module, level and text, which the sink stores as level, module and text.
    PlayMedia(
        "duration=60000\nlog=direct3d11|2|Q9_VSR_WINDOW_LIVE_V1: live VSR=1\nlog=prefetch|0|Q9_LOCAL_PREFETCH_ACTIVE "
        "100%");
    // Waits about 2 seconds at most for the second scripted line. Its percent sign also shows that
    // the text is not itself taken as a format string.
    for (int i = 0; i < 100 && !sink.Has("0 prefetch Q9_LOCAL_PREFETCH_ACTIVE 100%"); ++i) Sleep(20);
    libvlc_log_unset(Instance);
    EXPECT_TRUE(sink.Has("2 direct3d11 Q9_VSR_WINDOW_LIVE_V1: live VSR=1"));
    EXPECT_TRUE(sink.Has("0 prefetch Q9_LOCAL_PREFETCH_ACTIVE 100%"));
    EXPECT_TRUE(sink.Has("0 main using audio output module \"mmdevice\""));
    std::lock_guard<std::mutex> guard(sink.Lock);
    const size_t count = sink.Lines.size();
    for (DWORD thread : sink.Threads) EXPECT_NE(thread, GetCurrentThreadId());
    Sleep(100);
    EXPECT_EQ(sink.Lines.size(), count);  // nothing after unset
}

TEST(StandinDemoClips, AreStandinMediaThatPlay) {
    const std::filesystem::path folder = std::filesystem::path(z9test::ProgramFolder()).parent_path() / "demo-media";
    size_t clips = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Binary mode keeps Windows from translating line ends, so the parser sees the exact
        // bytes.
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        standin::MediaDescriptor media;
        // EXPECT lets the loop go on, so a run names each clip that does not parse.
        EXPECT_TRUE(standin::ParseMediaDescriptor(bytes.str(), media)) << entry.path().string();
        EXPECT_FALSE(media.Audio.empty()) << entry.path().string();
        ++clips;
    }
    // Without a minimum count, an empty folder would pass the test with nothing checked.
    EXPECT_GE(clips, 3u);
}

}  // namespace
