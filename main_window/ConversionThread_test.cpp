/*
 * Checks from outside that one worker thread serves all callers in turn. The first call records
 * the worker's id, four threads then compete for it, and a throwing item comes last to show that
 * the thread outlives it.
 */
#include "main_window/ConversionThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(ConversionThread, RunsEveryCallOnOneThreadOfItsOwnAndReturnsWhenDone) {
    ConversionThread conversions;
    std::thread::id first;
    conversions.Run([&] { first = std::this_thread::get_id(); });
    EXPECT_NE(first, std::thread::id());
    EXPECT_NE(first, std::this_thread::get_id());

    // Callers on several threads take turns; each returns after its work ran.
    std::atomic<int> inside{0}, most{0}, done{0};
    std::atomic<bool> sameThread{true};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] {
            for (int j = 0; j < 25; ++j) {
                int ran = 0;
                conversions.Run([&] {
                    // The count includes this item, so two overlapping items could push most to 2.
                    most = std::max(most.load(), ++inside);
                    if (std::this_thread::get_id() != first) sameThread = false;
                    ran = 1;
                    --inside;
                });
                // ran would still be 0 if Run came back early; 4 callers with 25 calls each must
                // add up to 100.
                done += ran;
            }
        });
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(done, 100);
    EXPECT_EQ(most, 1);
    EXPECT_TRUE(sameThread);

    // A throwing work item ends only itself.
    conversions.Run([] { throw std::runtime_error("broken"); });
    bool after = false;
    conversions.Run([&] { after = true; });
    EXPECT_TRUE(after);
}

}  // namespace
