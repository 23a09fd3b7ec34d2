#pragma once
// A sound file written beside its name and renamed into place once it is whole: an old file of
// that name is kept until then, and a failed or cancelled export leaves nothing under the name.
// libsndfile encodes; the bytes go through our own calls, so the system's reason for a failed
// write (a full disk, a file too large) is never lost inside an encoder.
#include <sndfile.h>

#include <cstddef>
#include <string>

#include "export/audio_format.h"
#include "export/export_error.h"

namespace qv {

// Threads: export; one object on one thread
class TSoundFileWriter {
 public:
  TSoundFileWriter() = default;
  ~TSoundFileWriter();  // a writer not committed removes its partial file
  TSoundFileWriter(const TSoundFileWriter&) = delete;
  TSoundFileWriter& operator=(const TSoundFileWriter&) = delete;

  // Creates the partial file in path's folder. None on success, else why not, naming path.
  TExportError Open(const std::string& path, EExportFormat format, int rate);
  // Interleaved stereo frames. None on success, else why not (the writer is then spent:
  // Abort it).
  TExportError Write(const float* interleaved, std::size_t frames);
  // Finishes the encoding, puts the data on the disk and renames it over path.
  TExportError Commit();
  // Removes the partial file; the name keeps what it held.
  void Abort();
  // The partial file while one is open (tests).
  const std::string& PartPath() const { return part_; }

  // libsndfile's virtual I/O calls, on our descriptor.
  sf_count_t Length();
  sf_count_t Seek(sf_count_t offset, int whence);
  sf_count_t Read(void* data, sf_count_t count);
  sf_count_t WriteBytes(const void* data, sf_count_t count);
  sf_count_t Tell() const { return pos_; }

 private:
  TExportError Failure() const;  // the first failure
  void CloseFile();

  std::string path_, part_;
  int fd_ = -1;
  SNDFILE* sf_ = nullptr;
  sf_count_t pos_ = 0;
  int errno_ = 0;  // of the first write that failed
};

}  // namespace qv
