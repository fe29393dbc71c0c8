// The progress writer under a flood: four producer threads hand it captures while its
// worker writes the real registry. Reports the time per accepted record against the bare
// hand-over a producer cannot avoid (a lock, a move of the record into a slot, a wake), measured with the same four
// threads in alternating rounds; and the store writes of each writer pass (one record taken from the queue): at most
// one resume save and one history write for its file, with the records accepted per pass (what coalescing saved). For
// captures of one playing file and of four files at once.
#include "BenchClock.h"

#include "persistence/PlaybackProgressWriter.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kProducers = 4;
constexpr int kRecordsPerProducer = 10'000;
constexpr int kPairs = 9;
constexpr int64_t kDuration = 3'600'000'000;

// Counts the resume saves and history writes of every record the worker writes. Each
// capture has a position of its own, so a (file, position) names one writer pass.
class CountingStores : public RegistryPlaybackStores {
public:
    struct Writes {
        int Resume = 0;
        int History = 0;
    };

    bool SaveResume(const MediaFileIdentity& identity, int64_t positionUs, int64_t durationUs,
                    const TrackSelection& tracks) override {
        Count(identity, positionUs, &Writes::Resume);
        return RegistryPlaybackStores::SaveResume(identity, positionUs, durationUs, tracks);
    }
    bool RecordProgress(const MediaFileIdentity& identity, int64_t positionUs, int64_t durationUs) override {
        Count(identity, positionUs, &Writes::History);
        return RegistryPlaybackStores::RecordProgress(identity, positionUs, durationUs);
    }

    std::map<std::pair<std::wstring, int64_t>, Writes> Passes() {
        std::lock_guard<std::mutex> lock(Lock);
        return ByPass;
    }

private:
    void Count(const MediaFileIdentity& identity, int64_t positionUs, int Writes::*kind) {
        std::lock_guard<std::mutex> lock(Lock);
        ++(ByPass[{identity.IdentityPath, positionUs}].*kind);
    }

    std::mutex Lock;  // guards ByPass
    std::map<std::pair<std::wstring, int64_t>, Writes> ByPass;
};

ProgressRecord Capture(int file, int64_t position) {
    ProgressRecord record;
    record.Identity = {L"C:\\VIDEOS\\FLOOD " + std::to_wstring(file) + L".MP4", 1000 + file, 2000};
    record.Tracks.AudioTrackKey = L"audio/1";
    record.Tracks.SelectedAudio = true;
    record.PositionUs = position;
    record.DurationUs = kDuration;
    record.WatchSessionSerial = 1;
    record.AudioTracksListed = record.SubtitleTracksListed = true;
    return record;
}

// Wall time of four threads each running `body(producer, i)` for every record, per record.
template <typename Body>
double NanosPerRecord(Body&& body) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            ++ready;
            while (!go) std::this_thread::yield();
            for (int i = 1; i <= kRecordsPerProducer; ++i) body(p, i);
        });
    }
    while (ready < kProducers) std::this_thread::yield();
    QueryPerformanceCounter(&start);
    go = true;
    for (std::thread& producer : producers) producer.join();
    QueryPerformanceCounter(&end);
    return static_cast<double>(end.QuadPart - start.QuadPart) * 1e9 / static_cast<double>(frequency.QuadPart) /
           (kProducers * kRecordsPerProducer);
}

// The least a producer must do to hand a record to another thread.
// The writer's own lock and signal types: under Wine an SRW lock with a condition
// variable wake costs a system call per record, more than the whole Enqueue.
struct BareHandOver {
    std::mutex Lock;
    std::condition_variable Signal;
    ProgressRecord Slot;

    void Put(ProgressRecord&& record) {
        {
            std::lock_guard<std::mutex> lock(Lock);
            Slot = std::move(record);
        }
        Signal.notify_one();
    }
};

void RunScenario(z9bench::Summary& summary, const char* name, bool ownFilePerProducer) {
    std::vector<double> measured, baseline;
    uint64_t accepted = 0, passes = 0;
    int mostResume = 0, mostHistory = 0, incomplete = 0;
    std::string failure;
    for (int pair = 0; pair < kPairs; ++pair) {
        std::vector<ProgressRecord> records;
        for (int p = 0; p < kProducers; ++p) records.push_back(Capture(ownFilePerProducer ? p : 0, 0));
        // Positions unique across producers, so that each accepted capture is told apart.
        const auto positioned = [&](int p, int i) {
            ProgressRecord record = records[p];
            record.PositionUs = static_cast<int64_t>(i) * kProducers + p;
            return record;
        };

        auto stores = std::make_shared<CountingStores>();
        std::atomic<uint64_t> taken{0};
        double productNs = 0, bareNs = 0;
        const auto runBare = [&] {
            BareHandOver bare;
            bareNs = NanosPerRecord([&](int p, int i) { bare.Put(positioned(p, i)); });
        };
        const auto runProduct = [&] {
            PlaybackProgressWriter::Environment env;
            env.Stores = stores;
            PlaybackProgressWriter writer(env);
            productNs = NanosPerRecord([&](int p, int i) { taken += writer.Enqueue(positioned(p, i)); });
            if (!writer.WaitIdle(120'000) || writer.GetFailureCount() != 0) {
                failure = "the writer did not write every record";
            }
        };
        // The pairs alternate which side runs first.
        if (pair % 2 == 0) {
            runProduct();
            runBare();
        } else {
            runBare();
            runProduct();
        }
        measured.push_back(productNs);
        baseline.push_back(bareNs);
        accepted += taken;
        for (const auto& [pass, writes] : stores->Passes()) {
            ++passes;
            mostResume = std::max(mostResume, writes.Resume);
            mostHistory = std::max(mostHistory, writes.History);
            incomplete += writes.Resume == 0 || writes.History == 0;
        }
    }
    const std::string label = std::string("progress writer Enqueue, ") + name;
    summary.Ratio(label, z9bench::PairsFrom(measured, baseline, failure), 3.0);
    char figure[64], passesFigure[160];
    std::snprintf(figure, sizeof figure, "resume %d, history %d", mostResume, mostHistory);
    std::snprintf(passesFigure, sizeof passesFigure, "%llu passes, %.1f records per pass, %d missing a write",
                  static_cast<unsigned long long>(passes),
                  passes ? static_cast<double>(accepted) / static_cast<double>(passes) : 0.0, incomplete);
    summary.Figure(std::string("progress writer passes, ") + name, passesFigure);
    summary.Goal(std::string("progress writer store writes per pass, ") + name, figure, "<= 1 each",
                 passes > 0 && failure.empty() && incomplete == 0 && mostResume <= 1 && mostHistory <= 1);
}

}  // namespace

int main() {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Q9\\Z9IzevaVuvida");
    z9bench::Summary summary;
    RunScenario(summary, "4 producers, one file", false);
    RunScenario(summary, "4 producers, own files", true);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Q9\\Z9IzevaVuvida");
    return summary.Finish();
}
