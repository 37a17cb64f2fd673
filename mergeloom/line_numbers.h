#pragma once

namespace mergeloom {

// Every step of the run has a fixed line number: the general error report names the failing
// step by it, and 1040 and 1080 are the two re-entry points.
namespace line {
inline constexpr int kInstallErrorHandler = 1030;
inline constexpr int kAskFileName = 1040;
inline constexpr int kReadFileName = 1050;
inline constexpr int kCutExtension = 1060;
inline constexpr int kCheckNameLength = 1070;
inline constexpr int kAskDrives = 1080;
inline constexpr int kAskOutputDrive = 1100;
inline constexpr int kBuildPaths = 1120;
inline constexpr int kOpenHeader = 1160;
inline constexpr int kHeaderEndTest = 1170;
inline constexpr int kReadFieldName = 1190;
inline constexpr int kReadFieldLength = 1200;
inline constexpr int kAddToChunk = 1220;
inline constexpr int kCloseHeader = 1240;
inline constexpr int kListingSecondColumn = 1290;
inline constexpr int kTotalRecordLength = 1340;
inline constexpr int kOpenDataFile = 2010;
inline constexpr int kMapChunks = 2020;
inline constexpr int kOpenMergeFile = 2040;
inline constexpr int kCountRecords = 2050;
inline constexpr int kReadRecord = 2080;
inline constexpr int kBackslashStop = 2140;
inline constexpr int kEchoField = 2230;
inline constexpr int kAppendField = 2240;
inline constexpr int kAppendRecordMark = 2260;
inline constexpr int kCompletionReport = 2170;
inline constexpr int kEndProgram = 2178;
// The error handler's own steps.
inline constexpr int kHandlerLineEnds = 10010;
inline constexpr int kHandlerFieldOverflow = 10020;
inline constexpr int kHandlerNotFoundHeader = 10030;
inline constexpr int kHandlerNotFoundAnswer = 10040;
inline constexpr int kHandlerNotFoundData = 10050;
inline constexpr int kHandlerDiskFull = 10060;
inline constexpr int kHandlerWriteProtect = 10070;
inline constexpr int kHandlerNotReady = 10080;
inline constexpr int kHandlerBadFileName = 10090;
inline constexpr int kHandlerGeneralReport = 10100;
}  // namespace line

}  // namespace mergeloom
