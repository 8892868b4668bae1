// Enhanced metafiles: the handle object holding a file's bytes, and the
// recorder behind a metafile DC.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "vector_device.h"
#include "w32gdi/metafile.h"

extern "C" {
#include <uemf.h>
}

namespace zun::gdi {

// Metafiles, enhanced or not, are read from files of at most this size.
constexpr DWORD kMaxMetafileFile = 256u << 20;

struct EnhMetaFileObject : GdiObject {
  EnhMetaFileObject() : GdiObject(OBJ_ENHMETAFILE) {}
  std::vector<std::uint8_t> bytes;
};

// What a reference device says about itself, kept for the metafile DC.
struct ReferenceDevice {
  int horzRes = 0, vertRes = 0, horzSize = 0, vertSize = 0, dpiX = 96, dpiY = 96, technology = DT_RASDISPLAY;
};

// Records what is drawn on a metafile DC as EMF records in the DC's logical
// units, its mapping (window and viewport) written as mapping records, with
// the objects and attributes each record needs written just before it.
class EmfRecorder : public VectorDevice {
 public:
  EmfRecorder(const ReferenceDevice& ref, std::optional<RECT> frame, std::u16string description);
  ~EmfRecorder() override;
  EmfRecorder(const EmfRecorder&) = delete;
  EmfRecorder& operator=(const EmfRecorder&) = delete;

  SIZE size() const override { return SIZE{ref_.horzRes, ref_.vertRes}; }
  std::optional<int> deviceCaps(int index) const override;
  bool polyline(const DcState& s, const std::vector<POINT>& pts) override;
  bool polyPolygon(const DcState& s, const std::vector<std::vector<POINT>>& figures) override;
  bool shape(const DcState& s, ShapeKind kind, const RECT& box, SIZE corner) override;
  bool fillRect(const DcState& s, const RECT& r, const BrushObject* brush) override;
  bool invertRect(const DcState& s, const RECT& r) override;
  bool blit(const DcState& s, const BlitImage& image) override;
  bool text(const DcState& s, const TextRun& run) override;
  bool setPixel(const DcState& s, POINT p, COLORREF color) override;

  // A printer escape for the DC the metafile is played on: an
  // EMR_EXTESCAPE record (type, size, escape number, data count, data).
  void escape(int number, const BYTE* data, size_t size);

  // The whole file: header, records, end record.
  std::vector<std::uint8_t> finish();

 private:
  void add(char* record);
  void grow(const RECT& r);
  // A block transfer without a source (pattern and destination only) over r.
  void addSourcelessBlt(const DcState& s, const RECT& r, DWORD rop);
  void syncAttributes(const DcState& s);
  void syncMapping(const DcState& s);
  void syncPen(const DcState& s);
  void syncBrush(const DcState& s, const BrushObject* brush);
  void syncFont(const DcState& s, const RealFont& font);
  void syncClip(const DcState& s);
  void replace(std::uint32_t& slot, char* create, std::uint32_t handle);

  ReferenceDevice ref_;
  std::optional<RECT> frame_;
  std::u16string description_;
  std::vector<std::uint8_t> records_;
  std::uint32_t count_ = 0;
  EMFHANDLES* handles_ = nullptr;
  std::uint32_t pen_ = 0, brush_ = 0, font_ = 0;
  std::string penKey_, brushKey_, fontKey_;
  std::optional<COLORREF> textColor_, bkColor_;
  std::optional<int> bkMode_, rop2_, fillMode_, stretchMode_;
  std::optional<POINT> brushOrg_;
  // The mapping last written: origins and extents of window and viewport.
  std::optional<std::array<LONG, 8>> mapping_;
  bool clipKnown_ = false;
  std::optional<std::vector<RECT>> clip_;
  bool textAlignSet_ = false;
  std::optional<RECT> bounds_;
};

}  // namespace zun::gdi
