// The keyboard shortcut rules of the message loop, per message, against the bare
// GetMessageW / TranslateMessage / DispatchMessageW loop over the same messages in the
// same run: messages that are not keys (goal 1.1), and key presses no rule consumes
// (goal 1.5): F2, which no rule looks at, and Esc outside fullscreen, for which the rules
// read Ctrl, Alt and the focus before letting it through.
#include "mainwindow/MessageLoop.h"

#include "BenchClock.h"
#include "BenchMainWindow.h"

#include <windows.h>

#include <vector>

namespace {

constexpr int kMessagesPerRound = 400;
constexpr int kPairs = 41;
constexpr UINT kRoundEnd = WM_APP + 0x3F0;

// Posts one round of messages and a closing marker; false when the queue refused one.
bool PostRound(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    for (int i = 0; i < kMessagesPerRound; ++i) {
        if (!PostMessageW(window, message, wParam, lParam)) return false;
    }
    return PostMessageW(window, kRoundEnd, 0, 0) != FALSE;
}

// Takes the round's messages through the loop, with the characters TranslateMessage
// posts for them (a second marker follows those); nanoseconds per posted message, and
// how many messages the loop took.
template <typename Handle>
double TimeRound(HWND window, Handle&& handle, int& seen) {
    seen = 0;
    int markers = 0;
    MSG message;
    const LONGLONG start = z9bench::Ticks();
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == kRoundEnd) {
            if (++markers == 2) break;
            PostMessageW(window, kRoundEnd, 0, 0);
            continue;
        }
        ++seen;
        handle(message);
    }
    return z9bench::NanosOf(start, z9bench::Ticks()) / kMessagesPerRound;
}

z9bench::Paired Measure(HWND window, UINT kind, WPARAM wParam, LPARAM lParam, const ShortcutInputs& inputs) {
    std::vector<double> product, bare;
    for (int pair = 0; pair < kPairs; ++pair) {
        int productSeen = 0, bareSeen = 0;
        if (!PostRound(window, kind, wParam, lParam)) return z9bench::PairsFrom(product, bare, "PostMessageW failed");
        product.push_back(TimeRound(
            window,
            [&](const MSG& message) {
                if (ApplyShortcutRules(window, message, inputs)) return;
                TranslateMessage(&message);
                DispatchMessageW(&message);
            },
            productSeen));
        if (!PostRound(window, kind, wParam, lParam)) return z9bench::PairsFrom(product, bare, "PostMessageW failed");
        bare.push_back(TimeRound(
            window,
            [](const MSG& message) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            },
            bareSeen));
        if (productSeen != bareSeen || productSeen < kMessagesPerRound) {
            return z9bench::PairsFrom(product, bare, "the loops took different messages");
        }
    }
    return z9bench::PairsFrom(product, bare);
}

}  // namespace

int main() {
    z9bench::Summary summary;
    z9bench::BenchMainWindow main;
    if (!main.Host()) {
        summary.Invalid("shortcut rules", "the main window was not created");
        return summary.Finish();
    }
    z9bench::PumpFor(300);
    const SystemShortcutInputs inputs;
    summary.Ratio("shortcut rules, messages that are not keys", Measure(main.Window, WM_APP + 1, 0, 0, inputs), 1.1);
    summary.Ratio("shortcut rules, key presses no rule concerns (F2)",
                  Measure(main.Window, WM_KEYDOWN, VK_F2, 1, inputs), 1.5);
    summary.Ratio("shortcut rules, Esc read by every rule, taken by none",
                  Measure(main.Window, WM_KEYDOWN, VK_ESCAPE, 1, inputs), 1.5);
    return summary.Finish();
}
