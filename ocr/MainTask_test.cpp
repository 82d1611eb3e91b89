/*
 * Checks the shared recognition job list through its free functions: that jobs are stored as
 * copies, how the next job is chosen, and reading while another thread appends. The list outlives
 * each test, so tests use the indices AppendTask returned or offsets from the count at their
 * start.
 */
#include "ocr/MainTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The list only grows; each test works on the jobs it appended.
TEST(MainTask, DefaultsAndDeepCopies) {
    MainTask_INFO job;
    EXPECT_EQ(job.nOrder, 1);
    EXPECT_EQ(job.nExportType, OCR_EXPORT_PDF);
    EXPECT_EQ(job.nPageWidth, 0);
    EXPECT_FALSE(job.bQuickOcr);
    job.vecFiles = {"/a.jpg"};
    int index = AppendTask(job);
    // Changing the caller's job after the append shows that the list holds its own vector.
    job.vecFiles[0] = "/changed.jpg";
    MainTask_INFO copy;
    ASSERT_TRUE(GetTaskCopy(index, &copy));
    EXPECT_EQ(copy.vecFiles[0], "/a.jpg");
    // The count is one past the last index, so this copy must be refused.
    EXPECT_FALSE(GetTaskCopy(GetTaskCount(), &copy));
    EXPECT_EQ(GetTaskState(-1), -1);
}

TEST(MainTask, NextJobBySmallestOrderThenListOrder) {
    int base = GetTaskCount();
    auto add = [](int order, int type, int state) {
        MainTask_INFO job;
        job.nOrder = order;
        job.nExportType = type;
        job.nState = state;
        return AppendTask(job);
    };
    // Jobs left waiting by earlier tests would compete: finish them.
    for (int i = 0; i < base; ++i) ChangeTaskState(i, TASK_WAITING, TASK_COMPLETED);
    EXPECT_EQ(FindNextRecognitionTask(), -1);
    int formula = add(0, OCR_EXPORT_FORMULA, TASK_WAITING);
    int batch1 = add(1, OCR_EXPORT_DOCX, TASK_WAITING);
    int batch2 = add(1, OCR_EXPORT_TXT, TASK_WAITING);
    int quick = add(0, OCR_EXPORT_PDF, TASK_WAITING);
    int cancelled = add(0, OCR_EXPORT_PDF, TASK_CANCELLED);
    (void)formula;
    (void)cancelled;
    // formula has the same order 0 and stands earlier, yet quick is expected: waiting formula
    // exports are passed over, as are cancelled jobs.
    EXPECT_EQ(FindNextRecognitionTask(), quick);
    SetTaskState(quick, TASK_PROCESSING);
    EXPECT_EQ(FindNextRecognitionTask(), batch1);
    // The second argument is the state the job must be in now; batch1 is still waiting, so nothing
    // changes.
    EXPECT_FALSE(ChangeTaskState(batch1, TASK_PROCESSING, TASK_COMPLETED));
    EXPECT_TRUE(ChangeTaskState(batch1, TASK_WAITING, TASK_CANCELLED));
    EXPECT_EQ(FindNextRecognitionTask(), batch2);
    EXPECT_GE(CountTasksInState(TASK_PROCESSING), 1);
}

TEST(MainTask, AppendWhileOthersRead) {
    int before = GetTaskCount();
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader([&]() {
        while (!done) {
            int n = GetTaskCount();
            MainTask_INFO copy;
            if (n > 0 && !GetTaskCopy(n - 1, &copy)) ++bad;
            // From index before onwards the last entry must already carry its name, so a
            // half-written job counts as bad.
            if (n > before && copy.strDisplayName.rfind("job", 0) != 0 && n - 1 >= before) ++bad;
            FindNextRecognitionTask();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        MainTask_INFO job;
        job.strDisplayName = "job" + std::to_string(i);
        job.nState = TASK_COMPLETED;
        // Exact indices hold because this thread is the only one appending.
        EXPECT_EQ(AppendTask(job), before + i);
    }
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    MainTask_INFO copy;
    ASSERT_TRUE(GetTaskCopy(before + 1234, &copy));
    EXPECT_EQ(copy.strDisplayName, "job1234");
}

}  // namespace
