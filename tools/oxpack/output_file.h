// An output file of oxpack that appears under its name only when it is
// complete: written beside the target and moved into place at the end, so a
// failed run leaves no half-written package or installer behind.
#pragma once

#include <stdio.h>

#include <string>

class OxpackOutputFile {
 public:
  explicit OxpackOutputFile(const std::string& path);
  ~OxpackOutputFile();
  OxpackOutputFile(const OxpackOutputFile&) = delete;
  OxpackOutputFile& operator=(const OxpackOutputFile&) = delete;

  // Says on stderr when the file cannot be made.
  bool Open();
  FILE* Stream() const { return stream_; }
  // Moves the file into place when everything was written and the last
  // bytes reached the disk; otherwise removes it and says why (writeError
  // when the writing itself failed).
  bool Finish(bool written, const std::string& writeError);

 private:
  void Discard();

  std::string path_;
  std::string temporary_;
  FILE* stream_ = nullptr;
};
