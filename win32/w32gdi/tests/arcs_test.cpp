// Arc, Pie and Chord on a circle, checked against the geometry: pixels well
// inside the figure are painted, pixels well outside stay white, the pen
// stays on the figure's outline. Pixels within a pixel of an edge are left
// to the rasteriser.
#include <cmath>
#include <functional>
#include <vector>

#include "gdi_fixture.h"

using namespace gdi_test;

namespace {

// The circle of the box (4, 4, 44, 44): centre (24, 24), radius 20.
constexpr double kCx = 24, kCy = 24, kR = 20;

enum class Where { In, Out, Edge };

struct Case {
  const char* name;
  BOOL (*call)(HDC, int, int, int, int, int, int, int, int);
  POINT start, end;
  // Where a pixel centre (u, v), taken from the centre with v up, lies
  // when it is inside the circle.
  std::function<Where(double u, double v)> inCircle;
  int direction = AD_COUNTERCLOCKWISE;
};

Where byMargin(double d) { return d > 1 ? Where::In : d < -1 ? Where::Out : Where::Edge; }

Where classify(const Case& c, double u, double v) {
  const Where circle = byMargin(kR - std::hypot(u, v));
  if (circle == Where::Out) return Where::Out;
  const Where figure = c.inCircle(u, v);
  if (figure == Where::In && circle == Where::In) return Where::In;
  return figure == Where::Out ? Where::Out : Where::Edge;
}

// East (44, 24) and north (24, 4) of the centre on the device.
constexpr POINT kEast{44, 24}, kNorth{24, 4};

}  // namespace

TEST(Arcs, PiesAndChordsFillTheirPartOfTheEllipse) {
  const std::vector<Case> cases = {
      {"pie, east to north", Pie, kEast, kNorth, [](double u, double v) { return byMargin(std::min(u, v)); }},
      // Counterclockwise from north round to east: all but the upper right.
      {"pie, north to east", Pie, kNorth, kEast, [](double u, double v) { return byMargin(-std::min(u, v)); }},
      {"chord, east to north", Chord, kEast, kNorth,
       [](double u, double v) { return byMargin((u + v - kR) / std::sqrt(2.0)); }},
      {"chord, north to east", Chord, kNorth, kEast,
       [](double u, double v) { return byMargin((kR - u - v) / std::sqrt(2.0)); }},
      // Clockwise from east round to north: all but the upper right.
      {"pie, east to north, clockwise", Pie, kEast, kNorth,
       [](double u, double v) { return byMargin(-std::min(u, v)); }, AD_CLOCKWISE},
      {"chord, east to north, clockwise", Chord, kEast, kNorth,
       [](double u, double v) { return byMargin((kR - u - v) / std::sqrt(2.0)); }, AD_CLOCKWISE},
      {"chord, north to east, clockwise", Chord, kNorth, kEast,
       [](double u, double v) { return byMargin((u + v - kR) / std::sqrt(2.0)); }, AD_CLOCKWISE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(48, 48);
    HBRUSH red = CreateSolidBrush(kRed);
    HGDIOBJ old = SelectObject(canvas.dc, red);
    ASSERT_EQ(SetArcDirection(canvas.dc, c.direction), AD_COUNTERCLOCKWISE);
    ASSERT_TRUE(c.call(canvas.dc, 4, 4, 44, 44, c.start.x, c.start.y, c.end.x, c.end.y));
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) {
        const Where w = classify(c, x + 0.5 - kCx, kCy - (y + 0.5));
        if (w == Where::In) wrong += canvas.at(x, y) == kWhite;
        if (w == Where::Out) wrong += canvas.at(x, y) != kWhite;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(canvas.count(kRed), 0);
    SelectObject(canvas.dc, old);
    DeleteObject(red);
  }
}

TEST(Arcs, ArcDrawsOnlyTheCurveBetweenItsRays) {
  Canvas canvas(48, 48);
  HPEN blue = CreatePen(PS_SOLID, 1, kBlue);
  HGDIOBJ old = SelectObject(canvas.dc, blue);
  ASSERT_TRUE(Arc(canvas.dc, 4, 4, 44, 44, kEast.x, kEast.y, kNorth.x, kNorth.y));
  int onCurve = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      if (canvas.at(x, y) == kWhite) continue;
      const double u = x + 0.5 - kCx, v = kCy - (y + 0.5);
      EXPECT_EQ(canvas.at(x, y), kBlue);
      EXPECT_LE(std::fabs(std::hypot(u, v) - kR), 1.0) << x << "," << y;
      EXPECT_TRUE(u > -1 && v > -1) << x << "," << y;
      ++onCurve;
    }
  // A quarter of the circumference, one pixel a step.
  EXPECT_GE(onCurve, static_cast<int>(kR * M_PI / 2 * 0.9));
  SelectObject(canvas.dc, old);
  DeleteObject(blue);
}

// Equal rays sweep the whole ellipse: Pie and Chord draw what Ellipse draws.
TEST(Arcs, EqualRaysSweepTheWholeEllipse) {
  Canvas whole(48, 48);
  Ellipse(whole.dc, 3, 6, 45, 40);
  for (auto* call : {Pie, Chord}) {
    Canvas c(48, 48);
    ASSERT_TRUE(call(c.dc, 3, 6, 45, 40, 0, 10, 0, 10));
    int differing = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) differing += c.raw(x, y) != whole.raw(x, y);
    EXPECT_EQ(differing, 0);
  }
}

// The direction is part of the DC's saved state; other values are refused.
TEST(Arcs, ArcDirectionIsSavedAndChecked) {
  Canvas c(4, 4);
  EXPECT_EQ(GetArcDirection(c.dc), AD_COUNTERCLOCKWISE);
  const int saved = SaveDC(c.dc);
  EXPECT_EQ(SetArcDirection(c.dc, AD_CLOCKWISE), AD_COUNTERCLOCKWISE);
  EXPECT_EQ(GetArcDirection(c.dc), AD_CLOCKWISE);
  SetLastError(0);
  EXPECT_EQ(SetArcDirection(c.dc, 3), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  RestoreDC(c.dc, saved);
  EXPECT_EQ(GetArcDirection(c.dc), AD_COUNTERCLOCKWISE);
  EXPECT_EQ(SetArcDirection(nullptr, AD_CLOCKWISE), 0);
}
