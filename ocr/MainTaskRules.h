#pragma once
// The task window's rules that need no window: the save filter of an export
// type, the kind label of a job and its number among the jobs of its kind.
#include "ocr/MainTask.h"

#include <string>
#include <vector>

// The save dialog's filter for an export type ("desc|pattern|...||").
std::string SaveFilterForExportType(int exportType);
// Name of the hidden label whose text names the job's kind ("labQuickOCR",
// "labOCR_PDF", ...), "" for types without one.
std::string KindLabelName(const MainTask_INFO& job);
// How many jobs of jobs are of job's kind (a one-key job counts every
// one-key job and every job of its export type).
int CountJobsOfKind(const std::vector<MainTask_INFO>& jobs, const MainTask_INFO& job);
// The file list of a row: each input's file name followed by two spaces.
std::string RowFileListText(const std::vector<std::string>& files);
