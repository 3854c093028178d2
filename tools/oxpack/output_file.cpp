/*
 * Bytes go to a temporary name, and the rename in Finish is the last step, after flush and close.
 * Open must succeed before the caller writes through the stream, and Finish ends the sequence. A
 * null stream_ means nothing is open: Finish leaves it so, which makes the destructor's Discard do
 * nothing.
 */
#include "tools/oxpack/output_file.h"

#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/tool_platform.h"

OxpackOutputFile::OxpackOutputFile(const std::string& path)
    : path_(path), temporary_(OxToolTemporaryNameFor(path)) {}

OxpackOutputFile::~OxpackOutputFile() { Discard(); }

bool OxpackOutputFile::Open() {
  stream_ = OxToolOpen(temporary_, "wb");
  if (!stream_) {
    OxpackError(path_ + ": cannot create the file");
    return false;
  }
  setvbuf(stream_, nullptr, _IOFBF, 1 << 20);
  return true;
}

bool OxpackOutputFile::Finish(bool written, const std::string& writeError) {
  if (!stream_) return false;
  // Flushed on its own: some C runtimes lose a failed final flush in fclose.
  bool flushed = fflush(stream_) == 0;
  // fclose stands left of the && so that the stream is released even after a failed flush.
  bool closed = fclose(stream_) == 0 && flushed;
  stream_ = nullptr;
  if (written && closed && OxToolRename(temporary_, path_)) return true;
  OxToolRemove(temporary_);
  if (!written)
    OxpackError(writeError);
  else
    OxpackError(path_ + (closed ? ": cannot move the finished file into place"
                                : ": writing the file failed (is the disk full?)"));
  return false;
}

void OxpackOutputFile::Discard() {
  if (!stream_) return;
  fclose(stream_);
  stream_ = nullptr;
  OxToolRemove(temporary_);
}
