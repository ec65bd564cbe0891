/*
 * Writes one MP4 file through a handle made by the writer library. The constructor acquires the
 * library, looks up its functions and creates the handle; frames are forwarded until MP4CloseFile,
 * and the destructor frees the handle before it releases the library.
 */
#include "client/av/core/MP4Convert.h"

#include "client/av/core/SharedLibrary.h"
#include "platform/Library.h"

namespace av {

namespace {
SharedLibrary& boxwriter_library() {
  static SharedLibrary library(kBoxwriterFile);
  return library;
}
}  // namespace

std::shared_ptr<platform::Library> TMP4ConvertBase::AcquireMP4Convert() { return boxwriter_library().Acquire(); }
void TMP4ConvertBase::ReleaseMP4Convert() { boxwriter_library().Release(); }
int32_t TMP4ConvertBase::count() { return boxwriter_library().count(); }
bool TMP4ConvertBase::Init() { return boxwriter_library().loaded(); }

TMP4Convert::TMP4Convert(const std::filesystem::path& FileName, int32_t nSampleRate, int32_t nChannels,
                         int32_t nPCMBitSize)
    : library_(TMP4ConvertBase::AcquireMP4Convert()) {
  // Without the library every pointer stays null, so the later calls do nothing.
  if (!library_) return;
  auto* create = library_->function<CreateFn>("CreateMP4Convert");
  init_ = library_->function<HandleFn>("MP4InitMP4");
  audio_ = library_->function<AudioFn>("MP4AddAudioStream");
  // Symbols are found by exact text, so this spelling has to match the export.
  video_ = library_->function<VideoFn>("MP4AddVedioStream");
  close_ = library_->function<HandleFn>("MP4CloseFile");
  destroy_ = library_->function<HandleFn>("DestroyMP4Convert");
  // A writer that could not be freed is not made.
  if (create == nullptr || destroy_ == nullptr) return;
  const std::string utf8 = FileName.string();  // the native form is UTF-8 here
  handle_ = create(utf8.c_str(), nSampleRate, nChannels, nPCMBitSize);
}

TMP4Convert::~TMP4Convert() {
  // destroy_ needs no test: the constructor makes a handle only when it was found.
  if (handle_ != nullptr) destroy_(handle_);
  handle_ = nullptr;
  if (library_) {
    // This object's own hold goes first, then the counted reference. A failed load skips both, as
    // it has nothing to give back.
    library_.reset();
    TMP4ConvertBase::ReleaseMP4Convert();
  }
}

void TMP4Convert::MP4InitMP4() {
  if (handle_ != nullptr && init_ != nullptr) init_(handle_);
}

void TMP4Convert::MP4AddAudioStream(const uint8_t* pInData, int32_t nLen) {
  if (handle_ != nullptr && audio_ != nullptr && !closed_) audio_(handle_, pInData, nLen);
}

void TMP4Convert::MP4AddVedioStream(const uint8_t* pInData, int32_t nLen, uint8_t bKey, int32_t nThisID) {
  if (handle_ != nullptr && video_ != nullptr && !closed_) video_(handle_, pInData, nLen, bKey, nThisID);
}

void TMP4Convert::MP4CloseFile() {
  if (handle_ != nullptr && close_ != nullptr && !closed_) close_(handle_);
  // Set even without a handle. From here on frames are dropped, and a second close does not reach
  // the library.
  closed_ = true;
}

}  // namespace av
