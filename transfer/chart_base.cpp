/*
 * Paints a chart widget from its settings and an ordered drawing list. Setters store into the
 * settings and mostly request a repaint. Appending copies colour, pen style, line width and class
 * from the settings at that moment into a new item in a deque. paintEvent draws the background,
 * the outline, ticks and labels for both axes (TickStep picks the step, Multiples the positions),
 * the titles and the caption. It then clips to the plotting area for the grid and the items,
 * mapping axis units to pixels through ToPixel. FirstItem, NextItem and SetItemClass find items by
 * their stored index and check it against the deque first.
 */
#include "chart_base.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// No axis gets more tick or grid positions than this, whatever its spacing.
constexpr int MaxPositions = 2000;

// Pixel sizes: tick lengths outside the outline, the gap before a label, and the half-size of a
// mark.
constexpr int LongTick = 5;
constexpr int ShortTick = 3;
constexpr int LabelGap = 2;
constexpr int MarkRadius = 2;

// Positions n * step inside [lo, hi]; with openHigh the high end itself is left out.
std::vector<double> Multiples(double lo, double hi, double step, bool openHigh) {
  std::vector<double> out;
  // Written as negated comparisons so that a NaN step or NaN bounds also give an empty list.
  if (!(step > 0.0) || !std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return out;
  const double eps = 1e-9;
  // The tolerance lets a bound that is a multiple up to rounding count as one; lo 0, hi 1.05, step
  // 0.2 gives first 0 and last floor(5.25) = 5, so 0 to 1.0; with openHigh and hi 1.0, last is
  // ceil(5) - 1 = 4, so 1.0 is left out.
  const double first = std::ceil(lo / step - eps);
  const double last = openHigh ? std::ceil(hi / step - eps) - 1.0 : std::floor(hi / step + eps);
  // The cap is also written negated, so a NaN difference gives an empty list rather than a loop.
  if (!(last - first < MaxPositions)) return out;
  // Each value is n * step rather than a running sum, so rounding errors do not build up along the
  // axis.
  for (double n = first; n <= last; n += 1.0) {
    const double v = n * step;
    out.push_back(std::abs(v) < step * eps ? 0.0 : v);  // no "-0.0" labels
  }
  return out;
}

// How many short-tick intervals one labelled interval has, from the step's leading digit.
int ShortTickDivisions(double step) {
  // The mantissa lies in [1, 10): step 0.2 gives 2 and four short intervals of 0.05; steps 0.5 or
  // 1 give five, of 0.1 or 0.2.
  const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
  return std::lround(mantissa) == 2 ? 4 : 5;
}

// Cuts the segment a-b to the rectangle r (Liang-Barsky); false when nothing of it lies inside.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& r) {
  // Non-finite pixel coordinates, from infinite or NaN data, drop the segment.
  if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y())) return false;
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  double t0 = 0.0;
  double t1 = 1.0;
  // One p, q pair per edge (left, right, top, bottom); q is not negative while the start point
  // lies on the inner side of that edge.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to an edge is either wholly outside it (q < 0) or not limited by it.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // Entering an edge raises t0 and leaving one lowers t1; once they cross, no part of the
    // segment is inside.
    if (p[i] < 0.0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  // a is overwritten first, so b is computed from a saved copy of the start point.
  const QPointF start = a;
  a = start + t0 * QPointF(dx, dy);
  b = start + t1 * QPointF(dx, dy);
  return true;
}

// Draws the mark centred on c with the current pen: kinds 1 to 6 as named below, and any other
// value an open square. The triangle and circle use the current brush, which paintEvent sets to
// none.
void DrawMark(QPainter& p, QPointF c, Byte kind) {
  const double r = MarkRadius;
  switch (kind) {
    case 1:  // plus
      p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
      p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
      break;
    case 2:  // diagonal cross
      p.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
      p.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
      break;
    case 3:  // circle
      p.drawEllipse(c, r, r);
      break;
    case 4:  // filled square
      p.fillRect(QRectF(c.x() - r, c.y() - r, 2 * r + 1, 2 * r + 1), p.pen().color());
      break;
    case 5: {  // triangle
      const QPointF tri[3] = {{c.x(), c.y() - r}, {c.x() + r, c.y() + r}, {c.x() - r, c.y() + r}};
      p.drawPolygon(tri, 3);
      break;
    }
    case 6:  // single point
      p.drawPoint(c);
      break;
    default:  // open square
      p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
      break;
  }
}

}  // namespace

// Worked through with the default X range, -0.02 to 1.05, and minTicks 2: limit 0.535 and decade
// 0.1; 5 * 0.1 = 0.5 is not above 0.535, so the step is 0.5.
double TickStep(double range, int minTicks) {
  // Zero, negative, NaN or infinite ranges and a minTicks below 1 give 0, which callers take as no
  // ticks.
  if (!(range > 0.0) || minTicks < 1 || !std::isfinite(range)) return 0.0;
  const double limit = range / minTicks;
  const double decade = std::pow(10.0, std::floor(std::log10(limit)));
  // Small tolerance so that a limit that is itself 1, 2 or 5 times a power of ten picks that step.
  for (double m : {5.0, 2.0, 1.0})
    if (m * decade <= limit * (1.0 + 1e-12)) return m * decade;
  return decade / 2.0;  // only reached through rounding of log10
}

TAxisFit AxisAround(double lo, double hi, int minTicks) {
  // A single value, or bounds in the wrong order, is widened by half its magnitude, or by 0.5
  // around zero: 4 to 4 becomes 2 to 6.
  if (!(hi > lo)) {
    const double half = lo == 0.0 ? 0.5 : std::abs(lo) / 2.0;
    lo -= half;
    hi += half;
  }
  TAxisFit axis;
  axis.Step = TickStep(hi - lo, std::max(minTicks, 1));
  // With no usable step the fit comes back with Step 0 and the default Lo and Hi.
  if (!(axis.Step > 0.0)) return axis;
  // lo 0.13, hi 1.9, minTicks 3: step 0.5, Lo floor(0.26) * 0.5 = 0, Hi ceil(3.8) * 0.5 = 2.0, and
  // Decimals -floor(log10 0.5) = 1; a step of 10 gives 0 decimals, and 0.05 gives 2.
  axis.Lo = std::floor(lo / axis.Step + 1e-9) * axis.Step;
  axis.Hi = std::ceil(hi / axis.Step - 1e-9) * axis.Step;
  axis.Decimals = std::max(0, static_cast<int>(-std::floor(std::log10(axis.Step) + 1e-9)));
  return axis;
}

// All 256 classes start visible. The widget is marked opaque because paintEvent fills its whole
// rectangle first.
TChartBase::TChartBase(QWidget* parent) : QWidget(parent) {
  m_visible.set();
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TChartBase::SetSettings(const TChartSettings& settings) {
  m_settings = settings;
  update();
}

// No repaint: only items appended later take this colour, since each item keeps its own copy.
void TChartBase::SetDataColor(const QColor& colour) { m_settings.DataColor = colour; }

void TChartBase::SetGridStyle(TGridStyle style) {
  m_settings.GridStyle = style;
  update();
}

void TChartBase::SetGridColor(const QColor& colour) {
  m_settings.GridColor = colour;
  update();
}

void TChartBase::SetCaption(const QString& caption) {
  m_settings.Caption = caption;
  update();
}

void TChartBase::SetRangesAround(double loX, double hiX, double loY, double hiY) {
  // Bounds that are not finite leave all four values of that axis as they were. The grid spacing
  // is set to the tick step, so grid dots fall on ticks.
  auto fit = [](double lo, double hi, int minTicks, double& rangeLo, double& rangeHi, double& grid, int& decimals) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) return;
    const TAxisFit axis = AxisAround(lo, hi, minTicks);
    rangeLo = axis.Lo;
    rangeHi = axis.Hi;
    grid = axis.Step;
    decimals = axis.Decimals;
  };
  auto& s = m_settings;
  fit(loX, hiX, s.MinTickX, s.RangeLoX, s.RangeHiX, s.GridDx, s.DecPlaceX);
  fit(loY, hiY, s.MinTickY, s.RangeLoY, s.RangeHiY, s.GridDy, s.DecPlaceY);
  update();
}

void TChartBase::SetClassVisible(Byte cls, bool visible) {
  m_visible.set(cls, visible);
  update();
}

void TChartBase::Clear() {
  m_items.clear();
  update();
}

// emplace_back on a deque keeps existing elements in place, so references and pointers to earlier
// items stay valid. m_index records the position that NextItem and SetItemClass use.
TDrawItem& TChartBase::Append(TItemKind kind, double x, double y) {
  TDrawItem& item = m_items.emplace_back();
  item.m_index = m_items.size() - 1;
  item.m_kind = kind;
  item.m_x = x;
  item.m_y = y;
  item.m_color = m_settings.DataColor;
  item.m_penStyle = m_settings.PenStyle;
  item.m_lineWidth = m_settings.LineWidth;
  item.m_class = m_settings.ClassDefault;
  update();
  return item;
}

void TChartBase::MoveTo(double x, double y) { Append(ikMoveTo, x, y); }

void TChartBase::DrawTo(double x, double y) { Append(ikDrawTo, x, y); }

void TChartBase::Line(double x1, double y1, double x2, double y2) {
  TDrawItem& item = Append(ikLine, x1, y1);
  item.m_x2 = x2;
  item.m_y2 = y2;
}

// Append returns the new item, so the mark kind is set on it directly.
void TChartBase::Mark(double x, double y, Byte markKind) { Append(ikMark, x, y).m_markKind = markKind; }

void TChartBase::Redraw() { update(); }

const TDrawItem* TChartBase::FirstItem() const { return m_items.empty() ? nullptr : &m_items.front(); }

const TDrawItem* TChartBase::NextItem(const TDrawItem* item) const {
  // A pointer is followed only if the element at its stored index is that same object; any other
  // pointer ends the walk with null.
  if (item == nullptr || item->m_index + 1 >= m_items.size() || &m_items[item->m_index] != item) return nullptr;
  return &m_items[item->m_index + 1];
}

void TChartBase::SetItemClass(const TDrawItem* item, Byte cls) {
  // The same index check as NextItem; an unknown pointer changes nothing and causes no repaint.
  if (item == nullptr || item->m_index >= m_items.size() || &m_items[item->m_index] != item) return;
  m_items[item->m_index].m_class = cls;
  update();
}

QRect TChartBase::PlotArea() const {
  const auto& s = m_settings;
  // Rims are pixel gaps from each edge. With the defaults and a 223 by 273 widget, the corners are
  // (30, 14) and (221, 227), so the area is 192 by 214.
  return QRect(QPoint(s.LRim, s.TRim), QPoint(width() - 1 - s.RRim, height() - 1 - s.BRim));
}

QPointF TChartBase::ToPixel(double x, double y) const {
  const auto& s = m_settings;
  const QRect area = PlotArea();
  // The span is floored at MinRange, so an empty or reversed range does not divide by zero.
  const double spanX = std::max(s.RangeHiX - s.RangeLoX, s.MinRangeX);
  const double spanY = std::max(s.RangeHiY - s.RangeLoY, s.MinRangeY);
  // RangeLo maps to the left and bottom pixel and RangeHi to the right and top one; y grows
  // downwards, hence the subtraction.
  return {area.left() + (x - s.RangeLoX) / spanX * (area.width() - 1),
          area.bottom() - (y - s.RangeLoY) / spanY * (area.height() - 1)};
}

void TChartBase::paintEvent(QPaintEvent*) {
  const auto& s = m_settings;
  QPainter p(this);
  const QRect area = PlotArea();
  const QFontMetrics fm(font());

  // Background of the control and of the plotting area, and the outline just outside the latter.
  p.fillRect(rect(), s.WindColor.isValid() ? s.WindColor : palette().color(QPalette::Window));
  // When the rims leave no plotting area, only the background is painted.
  if (area.isEmpty()) return;
  p.fillRect(area, s.ChartColor);
  p.setPen(QPen(s.ScaleColor, 1));
  // The outline runs one pixel outside the area on every side, so it is never covered by the grid
  // or the items.
  const int l = area.left() - 1, r = area.right() + 1, t = area.top() - 1, b = area.bottom() + 1;
  p.drawLine(l, t, r, t);
  p.drawLine(r, t, r, b);
  p.drawLine(r, b, l, b);
  p.drawLine(l, b, l, t);

  // Time axis along the bottom: ticks below the outline, labels under them, the title centred below.
  const double stepX = TickStep(s.RangeHiX - s.RangeLoX, s.MinTickX);
  const int labelTopX = b + LongTick + LabelGap;
  if (stepX > 0.0) {
    if (s.ShortTicksX)
      for (double v : Multiples(s.RangeLoX, s.RangeHiX, stepX / ShortTickDivisions(stepX), false)) {
        // Only the x pixel is used; RangeLoY just fills the second argument.
        const int px = qRound(ToPixel(v, s.RangeLoY).x());
        p.drawLine(px, b + 1, px, b + ShortTick);
      }
    for (double v : Multiples(s.RangeLoX, s.RangeHiX, stepX, false)) {
      const int px = qRound(ToPixel(v, s.RangeLoY).x());
      p.setPen(QPen(s.ScaleColor, 1));
      p.drawLine(px, b + 1, px, b + LongTick);
      const QString text = QString::number(v, 'f', s.DecPlaceX);
      const int w = fm.horizontalAdvance(text);
      p.setPen(s.FontColor);
      // The label box is the text's advance plus one pixel on each side, centred on the tick.
      p.drawText(QRect(px - w / 2 - 1, labelTopX, w + 2, fm.height()), Qt::AlignCenter, text);
    }
  }
  p.setPen(s.FontColor);
  // The axis title goes one text line below the tick labels, centred across the plotting area's
  // width.
  p.drawText(QRect(area.left(), labelTopX + fm.height(), area.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
             s.IdAbscissa);

  // Fluorescence axis on the left: ticks left of the outline, labels right-aligned beside them.
  const double stepY = TickStep(s.RangeHiY - s.RangeLoY, s.MinTickY);
  if (stepY > 0.0) {
    p.setPen(QPen(s.ScaleColor, 1));
    if (s.ShortTicksY)
      for (double v : Multiples(s.RangeLoY, s.RangeHiY, stepY / ShortTickDivisions(stepY), false)) {
        const int py = qRound(ToPixel(s.RangeLoX, v).y());
        p.drawLine(l - 1, py, l - ShortTick, py);
      }
    for (double v : Multiples(s.RangeLoY, s.RangeHiY, stepY, false)) {
      const int py = qRound(ToPixel(s.RangeLoX, v).y());
      p.setPen(QPen(s.ScaleColor, 1));
      p.drawLine(l - 1, py, l - LongTick, py);
      const QString text = QString::number(v, 'f', s.DecPlaceY);
      const int right = l - LongTick - LabelGap;
      p.setPen(s.FontColor);
      // The label box runs from the widget's left edge to just left of the tick, with the text
      // right-aligned against it.
      p.drawText(QRect(0, py - fm.height() / 2, right, fm.height()), Qt::AlignRight | Qt::AlignVCenter, text);
    }
  }

  // The ordinate title just above the plotting area from its left edge; a caption centred over it.
  p.setPen(s.FontColor);
  // The band above the outline, from the area's left edge to the widget's right edge. The caption
  // uses the full width of the same height.
  const QRect topBand(area.left(), 0, width() - area.left(), t);
  p.drawText(topBand, Qt::AlignLeft | Qt::AlignBottom, s.IdOrdinate);
  if (!s.Caption.isEmpty()) p.drawText(QRect(0, 0, width(), t), Qt::AlignHCenter | Qt::AlignBottom, s.Caption);

  // Grid and items stay inside the plotting area.
  p.setClipRect(area);
  if (s.GridStyle != gsNone) {
    // openHigh leaves out a grid line at the very top of the range: GridDx 0.2 over -0.02 to 1.05
    // gives 0 to 1.0; a range ending at exactly 1.0 would stop at 0.8.
    const std::vector<double> gx = Multiples(s.RangeLoX, s.RangeHiX, s.GridDx, true);
    const std::vector<double> gy = Multiples(s.RangeLoY, s.RangeHiY, s.GridDy, true);
    p.setPen(QPen(s.GridColor, 1));
    if (s.GridStyle == gsPoints) {
      for (double x : gx)
        for (double y : gy) p.drawPoint(ToPixel(x, y).toPoint());
    } else {
      for (double x : gx) {
        // Any style other than none or points draws full lines; the coordinate passed as 0.0 is
        // not used.
        const int px = qRound(ToPixel(x, 0.0).x());
        p.drawLine(px, area.top(), px, area.bottom());
      }
      for (double y : gy) {
        const int py = qRound(ToPixel(0.0, y).y());
        p.drawLine(area.left(), py, area.right(), py);
      }
    }
  }

  // Segments are cut to a margin around the plotting area before they reach the painter, so that
  // points far outside the ranges cost nothing; the clip rectangle does the exact cut.
  const QRectF cutRect = QRectF(area).adjusted(-4, -4, 4, 4);
  auto segment = [&](QPointF a, QPointF c) {
    if (ClipSegment(a, c, cutRect)) p.drawLine(a, c);
  };
  // The current path position. It is empty until the first move-to or draw-to, so a leading
  // draw-to only sets it.
  std::optional<QPointF> pen;
  for (const TDrawItem& item : m_items) {
    // Hidden items still update the path position below, so the next visible draw-to starts from
    // the hidden point.
    const bool visible = m_visible.test(item.Class());
    const QPointF at = ToPixel(item.X(), item.Y());
    if (visible) {
      QPen qpen(item.Color(), item.LineWidth(), item.PenStyle());
      p.setPen(qpen);
      p.setBrush(Qt::NoBrush);
    }
    switch (item.Kind()) {
      case ikMoveTo:
        pen = at;
        break;
      case ikDrawTo:
        if (visible && pen) segment(*pen, at);
        pen = at;
        break;
      case ikLine:
        if (visible) segment(at, ToPixel(item.X2(), item.Y2()));
        break;
      case ikMark:
        // A mark is drawn only when its centre lies within the cut margin.
        if (visible && cutRect.contains(at)) DrawMark(p, at, item.MarkKind());
        break;
    }
  }
}
