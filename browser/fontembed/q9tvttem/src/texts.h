// The library's log texts in code page 932 (src/texts_ja.txt).
#pragma once

enum class TtemText {
  NotSingleFont = 1,
  NoSuchMemberName,
  NoFontToAnalyse,
  OutputDeleted,
  ExtractionEnded,
  BadParameter,
  NoFilePath,
  FileMissing,
  NoFontFilePath,
  FontFileMissing,
  NotAFontFile,
  NoFontName,
  FontNameDiffers,
  AnalysisStarted,
  SingleFontFile,
  CollectionFile,
  AnalysisEnded,
  OpenFailed,
  FontNameFailed,
  BadSearchRange,
  BadEntrySelector,
  BadRangeShift,
  NoTablePrefix,
  NoTableSuffix,
  NoUsableName,
  NameNotSjis,
  FontNameRead,
  NoOutputPath,
  CreateFailed,
  ReopenFailed,
  NewNameNotSjis,
  WriteFailed,
  NoSuchMemberNumber,
  ReadFailed,
  SeekFailed,
  GetPosFailed,
  SetPosFailed,
  AllocationFailed,
  DirectoryPastFile,
  CollectionPastFile,
  TablePastFile,
  NameTableOverflow,
};

const char* ttemText(TtemText text);
// An error record at level 1 of "a, b" with the code beside it.
void logErrorWithCode(int module, int line, int code, const char* a, const char* b);
// The runtime's text of one of its error numbers.
const char* runtimeErrorText(int number);
