// Streams on global memory: a table of operations on one stream and its
// clone, and the memory that GetHGlobalFromStream gives.
#include "com_support.h"

using namespace com_test;

namespace {

// Checks streams over global memory by running a table of steps against one stream while a clone
// watches the same memory. Each step names an operation, its input and the result it must give,
// and each starts from the position and size that the step before it left, so steps cannot be
// reordered or removed alone. Two further tests cover a stream laid over memory the caller owns
// and a copy from one stream to another. Memory is looked at through its handle, either while a
// stream still holds it or after a stream that was told not to free it has gone.
struct Step {
  enum Op { Write, Read, SeekSet, SeekCur, SeekEnd, SetSize, StatSize, CloneRead } op;
  const char* data;  // written, or expected to be read
  LONGLONG number;   // bytes to read, seek distance, new size, expected size
  HRESULT expected;
  LONGLONG after;  // position after a seek or a read/write count; -1 when not checked
};

// Asks for n bytes and cuts the buffer to the number the stream reports, so a short read gives a
// short string. The count also goes back through got.
std::string readBytes(IStream* s, ULONG n, ULONG& got) {
  std::string buffer(n, '\0');
  s->Read(buffer.data(), n, &got);
  buffer.resize(got);
  return buffer;
}

TEST(GlobalStream, BehavesAsATableOfOperations) {
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  // The position can be followed by hand: writing 11 bytes leaves it at 11, seeking to 6 and
  // reading "worl" at 10, and going back 4 at 6 again, where "there" replaces "world" without
  // changing the size.
  const Step steps[] = {
      {Step::StatSize, nullptr, 0, S_OK, -1},
      {Step::Write, "hello world", 0, S_OK, 11},
      {Step::StatSize, nullptr, 11, S_OK, -1},
      {Step::Read, "", 4, S_OK, 0},  // at the end
      {Step::SeekSet, nullptr, 6, S_OK, 6},
      {Step::Read, "worl", 4, S_OK, 4},
      {Step::SeekCur, nullptr, -4, S_OK, 6},
      {Step::Write, "there", 0, S_OK, 5},
      {Step::SeekEnd, nullptr, -5, S_OK, 6},
      {Step::Read, "there", 10, S_OK, 5},  // a short read at the end
      {Step::SeekCur, nullptr, -100, STG_E_INVALIDFUNCTION, -1},
      {Step::SeekSet, nullptr, 0, S_OK, 0},
      {Step::CloneRead, "hello", 5, S_OK, 5},  // the clone keeps its own position
      {Step::Read, "hello", 5, S_OK, 5},
      {Step::SeekEnd, nullptr, 3, S_OK, 14},  // past the end
      {Step::Write, "!", 0, S_OK, 1},
      {Step::StatSize, nullptr, 15, S_OK, -1},
      {Step::SeekSet, nullptr, 11, S_OK, 11},
      {Step::Read, "\0\0\0!", 4, S_OK, 4},  // the gap reads as zeros
      {Step::SetSize, nullptr, 5, S_OK, -1},
      {Step::StatSize, nullptr, 5, S_OK, -1},
      {Step::Read, "", 4, S_OK, 0},  // the position lies past the new end
      {Step::SeekSet, nullptr, 0, S_OK, 0},
      {Step::Read, "hello", 9, S_OK, 5},
  };
  // Cloned while the stream is empty and at position 0. The clone is not moved until CloneRead, so
  // that step reads "hello" from the start whatever the first stream has done.
  IStream* clone = nullptr;
  ASSERT_EQ(stream->Clone(&clone), S_OK);
  int index = 0;
  for (const Step& s : steps) {
    // Names the failing row, counted from 0, in any message from the checks below.
    SCOPED_TRACE("step " + std::to_string(index++));
    ULARGE_INTEGER position = {};
    LARGE_INTEGER move = {};
    move.QuadPart = s.number;
    switch (s.op) {
      case Step::Write: {
        ULONG written = 0;
        // The length is taken with strlen, so a Write row cannot carry null bytes. Read rows can,
        // as they are compared by count.
        EXPECT_EQ(stream->Write(s.data, ULONG(strlen(s.data)), &written), s.expected);
        EXPECT_EQ(LONGLONG(written), s.after);
        break;
      }
      case Step::Read:
      case Step::CloneRead: {
        ULONG got = 0;
        const std::string bytes = readBytes(s.op == Step::Read ? stream : clone, ULONG(s.number), got);
        EXPECT_EQ(LONGLONG(got), s.after);
        // Built with an explicit length so that the row with three zeros before "!" compares all 4
        // bytes. A read row therefore always needs a real count in after, never -1.
        EXPECT_EQ(bytes, std::string(s.data, size_t(s.after)));
        break;
      }
      case Step::SeekSet:
      case Step::SeekCur:
      case Step::SeekEnd: {
        const DWORD origin = s.op == Step::SeekSet   ? STREAM_SEEK_SET
                             : s.op == Step::SeekCur ? STREAM_SEEK_CUR
                                                     : STREAM_SEEK_END;
        EXPECT_EQ(stream->Seek(move, origin, &position), s.expected);
        // The refused seek to before the start has -1 here, and its reported position is left
        // unchecked.
        if (s.after >= 0) {
          EXPECT_EQ(LONGLONG(position.QuadPart), s.after);
        }
        break;
      }
      case Step::SetSize: {
        ULARGE_INTEGER size;
        size.QuadPart = ULONGLONG(s.number);
        EXPECT_EQ(stream->SetSize(size), s.expected);
        break;
      }
      case Step::StatSize: {
        STATSTG stat;
        EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), s.expected);
        EXPECT_EQ(stat.type, STGTY_STREAM);
        EXPECT_EQ(LONGLONG(stat.cbSize.QuadPart), s.number);
        STATSTG cloneStat;
        // The clone must show the new size after each change made through the other stream.
        clone->Stat(&cloneStat, STATFLAG_NONAME);
        EXPECT_EQ(cloneStat.cbSize.QuadPart, stat.cbSize.QuadPart);  // one memory
        break;
      }
    }
  }
  // Fetched while the streams are alive: the stream was created with TRUE, so the memory is freed
  // with the last of them.
  HGLOBAL fromStream = nullptr, fromClone = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(stream, &fromStream), S_OK);
  ASSERT_EQ(GetHGlobalFromStream(clone, &fromClone), S_OK);
  EXPECT_EQ(fromStream, fromClone);
  // The block has shrunk with SetSize. It was 15 bytes long before that step.
  EXPECT_EQ(GlobalSize(fromStream), 5u);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(fromStream)), 5), "hello");
  GlobalUnlock(fromStream);
  clone->Release();
  stream->Release();
}

TEST(GlobalStream, WrapsGivenMemoryAndKeepsItUnlessAskedToFree) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memcpy(GlobalLock(memory), "abc", 3);
  // Each GlobalLock is paired with an unlock, because a locked movable block cannot be moved when
  // the stream has to enlarge it.
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  // FALSE leaves the memory with the caller when the stream is released.
  ASSERT_EQ(CreateStreamOnHGlobal(memory, FALSE, &stream), S_OK);
  ULONG got = 0;
  // Asking for 10 bytes gives the 3 there are and leaves the position at 3, so the write below
  // appends and the block grows to 6.
  EXPECT_EQ(readBytes(stream, 10, got), "abc");  // the block's size is the stream's
  ULONG written = 0;
  ASSERT_EQ(stream->Write("def", 3, &written), S_OK);
  HGLOBAL now = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(stream, &now), S_OK);
  EXPECT_EQ(now, memory);  // movable memory keeps its handle when it grows
  EXPECT_EQ(stream->LockRegion({}, {}, 0), STG_E_INVALIDFUNCTION);
  stream->Release();
  EXPECT_EQ(GlobalSize(memory), 6u);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(memory)), 6), "abcdef");
  GlobalUnlock(memory);
  // GlobalFree returns null on success.
  EXPECT_EQ(GlobalFree(memory), nullptr);  // still ours to free

  // Another library's stream is not one of these.
  struct Other : IStream {
    // Refuses every interface, so nothing about this object can identify it as a stream over
    // global memory. The remaining methods exist only to make the type complete.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
      return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
  } other;
  HGLOBAL none = nullptr;
  // There is no memory handle to give for such a stream, and the call must say so with an error.
  EXPECT_EQ(GetHGlobalFromStream(&other, &none), E_INVALIDARG);
}

TEST(GlobalStream, CopiesIntoAnotherStream) {
  IStream *from = nullptr, *to = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &from), S_OK);
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &to), S_OK);
  std::string big(10000, 'x');
  // A different last byte makes a copy that is cut short or shifted differ from the original.
  big[9999] = 'y';
  from->Write(big.data(), ULONG(big.size()), nullptr);
  // CopyTo starts at the current position, which the write left at the end. Without the rewind
  // nothing would be copied.
  from->Seek({}, STREAM_SEEK_SET, nullptr);
  ULARGE_INTEGER want, read, written;
  // Asks for twice what there is. Reaching the end early is no error, and both counts report the
  // 10000 bytes really moved.
  want.QuadPart = 20000;
  ASSERT_EQ(from->CopyTo(to, want, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 10000u);
  EXPECT_EQ(written.QuadPart, 10000u);
  HGLOBAL copy = nullptr;
  GetHGlobalFromStream(to, &copy);
  // The string takes its length from GlobalSize, so the comparison checks the size of the copy as
  // well as its bytes.
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(copy)), GlobalSize(copy)), big);
  GlobalUnlock(copy);
  from->Release();
  to->Release();
}

}  // namespace
