/*
 * Exercises OrderedPipeline on a WorkerPool, both with worker threads and with a count of 0, where
 * steps run on the caller's thread. Submit takes a work step and a finish step; work may overlap
 * and end in any order, while finish steps must follow submission order. Drain waits for the rest,
 * and a failed work step surfaces as an exception from the pipeline's calls.
 */
#include "apps/spectrel2/work_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace spectrel2::app {
namespace {

TEST(OrderedPipeline, FinishesInOrderOnOneThreadOfItsOwnWithAtMostDepthInFlight) {
    constexpr int kPieces = 200;
    constexpr std::size_t kDepth = 3;
    for (const int threads : {0, 4}) {
        WorkerPool pool(threads);
        OrderedPipeline pipeline(pool, kDepth);
        // The two vectors have no lock: they rely on the finish steps sharing one thread, and are
        // read after Drain. The counter is atomic because the submitting loop reads it while
        // pieces finish.
        std::vector<int> order;
        std::vector<std::thread::id> finishers;
        std::atomic<int> finished{0};
        for (int i = 0; i < kPieces; ++i) {
            // Uneven work, so that later pieces often end first.
            pipeline.Submit([i] { std::this_thread::sleep_for(std::chrono::microseconds((i * 37) % 5 * 100)); },
                            [&, i] {
                                order.push_back(i);
                                finishers.push_back(std::this_thread::get_id());
                                ++finished;
                            });
            // After i + 1 submissions at least i - 2 pieces must have finished. Submitting piece
            // 3, the fourth, therefore has to wait for piece 0.
            EXPECT_LE(i + 1 - finished.load(), static_cast<int>(kDepth)) << threads << " threads";
        }
        pipeline.Drain();
        ASSERT_EQ(order.size(), static_cast<std::size_t>(kPieces));
        for (int i = 0; i < kPieces; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
        for (const std::thread::id id : finishers) {
            EXPECT_EQ(id, finishers.front());
            EXPECT_EQ(id == std::this_thread::get_id(), threads == 0) << "serially on the caller's thread, else not";
        }
    }
}

TEST(OrderedPipeline, AFailureComesOutOfALaterCallAndNoLaterStepFinishes) {
    for (const int threads : {0, 2}) {
        WorkerPool pool(threads);
        OrderedPipeline pipeline(pool, 4);
        std::vector<int> finishedSteps;
        bool thrown = false;
        try {
            for (int i = 0; i < 50; ++i) {
                pipeline.Submit(
                    [i] {
                        if (i == 3) throw std::runtime_error("piece 3");
                    },
                    [&, i] { finishedSteps.push_back(i); });
            }
            // The failure may surface in a Submit or here, so the try block covers both.
            pipeline.Drain();
        } catch (const std::runtime_error& e) {
            thrown = true;
            EXPECT_STREQ(e.what(), "piece 3");
        }
        EXPECT_TRUE(thrown) << threads << " threads";
        // Piece 3 and everything after it must leave no finish step behind, even where the work of
        // a later piece has already run.
        EXPECT_EQ(finishedSteps, (std::vector<int>{0, 1, 2})) << threads << " threads";
    }
}

}  // namespace
}  // namespace spectrel2::app
