// The progress writer under a flood: four producer threads hand it captures while its
// worker writes the real registry. Reports the time per accepted record against the bare
// hand-over a producer cannot avoid (an SRW lock, a copy of the record, a condition
// variable wake), measured with the same four threads in alternating rounds, and the
// writer's registry writes per accepted record (the coalescing ratio), for captures of
// one playing file and for four files captured at once.
#include "BenchClock.h"

#include "persistence/PlaybackProgressWriter.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kProducers = 4;
constexpr int kRecordsPerProducer = 20'000;
constexpr int kRounds = 5;
constexpr int64_t kDuration = 3'600'000'000;

// Counts the store calls that write the registry.
class CountingStores : public RegistryPlaybackStores {
public:
    std::atomic<uint64_t> Writes{0};

    bool SaveResume(const MediaFileIdentity& identity, int64_t positionUs, int64_t durationUs,
                    const TrackSelection& tracks) override {
        ++Writes;
        return RegistryPlaybackStores::SaveResume(identity, positionUs, durationUs, tracks);
    }
    bool RecordProgress(const MediaFileIdentity& identity, int64_t positionUs, int64_t durationUs) override {
        ++Writes;
        return RegistryPlaybackStores::RecordProgress(identity, positionUs, durationUs);
    }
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
struct BareHandOver {
    SRWLOCK Lock = SRWLOCK_INIT;
    CONDITION_VARIABLE Signal = CONDITION_VARIABLE_INIT;
    ProgressRecord Slot;

    void Put(const ProgressRecord& record) {
        AcquireSRWLockExclusive(&Lock);
        Slot = record;
        ReleaseSRWLockExclusive(&Lock);
        WakeConditionVariable(&Signal);
    }
};

void RunScenario(const char* name, bool ownFilePerProducer) {
    std::vector<double> measured, baseline;
    uint64_t accepted = 0, writes = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<ProgressRecord> records;
        for (int p = 0; p < kProducers; ++p) records.push_back(Capture(ownFilePerProducer ? p : 0, 0));

        BareHandOver bare;
        baseline.push_back(NanosPerRecord([&](int p, int i) {
            ProgressRecord record = records[p];
            record.PositionUs = i;
            bare.Put(record);
        }));

        auto stores = std::make_shared<CountingStores>();
        PlaybackProgressWriter::Environment env;
        env.Stores = stores;
        PlaybackProgressWriter writer(env);
        std::atomic<uint64_t> taken{0};
        measured.push_back(NanosPerRecord([&](int p, int i) {
            ProgressRecord record = records[p];
            record.PositionUs = i;
            taken += writer.Enqueue(std::move(record));
        }));
        writer.WaitIdle(120'000);
        accepted += taken;
        writes += stores->Writes;
    }
    std::sort(measured.begin(), measured.end());
    std::sort(baseline.begin(), baseline.end());
    const double measuredNs = measured[measured.size() / 2];
    char label[96];
    std::snprintf(label, sizeof label, "progress writer Enqueue, %s", name);
    z9bench::Report(label, measuredNs, baseline[baseline.size() / 2], 3.0);
    const double perRecord = accepted ? static_cast<double>(writes) / static_cast<double>(accepted) : 0;
    std::printf("%-48s %12.0f records/s accepted  registry writes per record %.4f  (%llu writes, %llu records)\n",
                label, 1e9 / measuredNs, perRecord, static_cast<unsigned long long>(writes),
                static_cast<unsigned long long>(accepted));
}

}  // namespace

int main() {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Q9\\Z9IzevaVuvida");
    RunScenario("4 producers, one file", false);
    RunScenario("4 producers, own files", true);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Q9\\Z9IzevaVuvida");
    return 0;
}
