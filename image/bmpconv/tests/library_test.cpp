// The converter as a module: its entries by name, the image library's
// entries at the ordinals the converter binds, and each BMP file drawn as a
// packed DIB by the layer's StretchDIBits.
#include <cstring>

#include "cnv_support.h"
#include "q9tvipid/q9tvipid.h"
#include "w32base/module.h"
#include "w32gdi/w32gdi.h"

namespace cnv_test {
namespace {

TEST(ConverterModule, EntriesByNameAndTheLibrarysOrdinals) {
  HMODULE converter = LoadLibraryA("q9tvmcnv.dll");
  ASSERT_NE(converter, nullptr) << GetLastError();
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(converter, "ConvertToBitmapDPI")),
            reinterpret_cast<void*>(&ConvertToBitmapDPI));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(converter, "ConvertToBitmap")),
            reinterpret_cast<void*>(&ConvertToBitmap));
  HMODULE library = LoadLibraryA("q9wlipid");  // the import name of the same library
  if (!library) library = LoadLibraryA("q9tvipid.dll");
  ASSERT_NE(library, nullptr);
  const struct {
    int ordinal;
    const char* name;
  } bound[] = {{4, "Ipi000b"},  {7, "Ipi000e"}, {23, "Ipi001"},  {24, "Ipi002"}, {25, "Ipi003b"},
               {26, "Ipi004"},  {27, "Ipi005"}, {29, "Ipi006"},  {47, "Ipi108"}, {61, "Ipi130"},
               {92, "Ipi702x"}, {94, "Ipi703"}, {95, "Ipi703x"}, {98, "Ipi705"}};
  for (const auto& b : bound) {
    FARPROC byOrdinal = GetProcAddress(library, reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(b.ordinal)));
    ASSERT_NE(byOrdinal, nullptr) << b.name;
    EXPECT_EQ(byOrdinal, GetProcAddress(library, b.name)) << b.name << " at " << b.ordinal;
  }
  FreeLibrary(library);
  FreeLibrary(converter);
}

// The pixels a packed DIB draws through StretchDIBits into a 32-bit memory
// bitmap equal ImageMagick's reading of the BMP file.
TEST(ConverterModule, ConvertedFilesDrawThroughStretchDIBits) {
  TempFolder folder;
  for (const char* kind : {"tiff_min_is_white", "tiff_palette", "tiff_rgb", "bmp4", "bmp_rle8"}) {
    SCOPED_TRACE(kind);
    const std::string in = tool("make '" + folder.file("") + "' " + kind), out = in + ".bmp";
    ASSERT_EQ(convert(in, out).status, 0);
    const std::vector<std::uint8_t> file = bytesOf(out);
    ASSERT_GT(file.size(), 54u);
    std::uint32_t offset = 0;
    std::memcpy(&offset, file.data() + 10, 4);
    BITMAPINFOHEADER header;
    std::memcpy(&header, file.data() + 14, sizeof header);
    const int w = header.biWidth, h = header.biHeight;
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colours[256];
    } target{};
    target.header = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* pixels = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&target), DIB_RGB_COLORS, &pixels, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The packed DIB (the file behind its 14-byte header), aligned as in memory.
    std::vector<std::uint32_t> dib((file.size() - 14 + 3) / 4);
    std::memcpy(dib.data(), file.data() + 14, file.size() - 14);
    const auto* packed = reinterpret_cast<const std::uint8_t*>(dib.data());
    EXPECT_EQ(StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, packed + (offset - 14),
                            reinterpret_cast<const BITMAPINFO*>(packed), DIB_RGB_COLORS, SRCCOPY),
              h);
    const std::string rgb = out + ".rgb";
    ASSERT_EQ(runCommand("convert '" + out + "' -depth 8 rgb:'" + rgb + "' 2>&1"), "");
    const std::vector<std::uint8_t> expected = bytesOf(rgb);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(w) * h * 3);
    int differing = 0;
    const auto* drawn = static_cast<const std::uint8_t*>(pixels);
    for (int i = 0; i < w * h; ++i) {
      differing += drawn[4 * i + 2] != expected[3 * i] || drawn[4 * i + 1] != expected[3 * i + 1] ||
                   drawn[4 * i] != expected[3 * i + 2];
    }
    EXPECT_EQ(differing, 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
}

}  // namespace
}  // namespace cnv_test
