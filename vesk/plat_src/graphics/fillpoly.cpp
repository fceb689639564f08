// Polygon fill by scan conversion with the even-odd rule.
#include "vesk/plat_src/graphics/paint.h"
#include "vesk/plat_src/graphics/primitives.h"

#include <algorithm>
#include <vector>

namespace {

struct Edge {
    int32_t top, bottom; // rows top .. bottom - 1
    int32_t x0, y0;      // the upper end point
    int32_t dx, dy;      // towards the lower end point; dy > 0
    int32_t x;           // where it crosses the current row
    int32_t err;         // integer error term of that crossing
};

// Floor division for a possibly negative numerator and a positive divisor.
int32_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return static_cast<int32_t>((a % b != 0 && a < 0) ? q - 1 : q);
}

// Sets the edge's crossing for row y.
void place(Edge& e, int32_t y) {
    int64_t num = static_cast<int64_t>(y - e.y0) * e.dx;
    e.x = e.x0 + floor_div(num, e.dy);
    e.err = static_cast<int32_t>(num - static_cast<int64_t>(e.x - e.x0) * e.dy);
}

// Steps the crossing one row down: x advances by dx / dy with the remainder
// carried in the error term.
void step(Edge& e) {
    e.x += e.dx / e.dy;
    e.err += e.dx % e.dy;
    if (e.err >= e.dy) {
        e.err -= e.dy;
        ++e.x;
    } else if (e.err < 0) {
        e.err += e.dy;
        --e.x;
    }
}

std::vector<Edge> build_edges(const GfxPoint* pts, int32_t count, int32_t ox, int32_t oy,
                              int32_t scale) {
    std::vector<Edge> edges;
    edges.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const GfxPoint& a = pts[i];
        const GfxPoint& b = pts[(i + 1) % count];
        int32_t ax = a.x * scale / 256 + ox, ay = a.y * scale / 256 + oy;
        int32_t bx = b.x * scale / 256 + ox, by = b.y * scale / 256 + oy;
        if (ay == by) continue; // horizontal edges add nothing
        if (ay > by) std::swap(ax, bx), std::swap(ay, by);
        edges.push_back({ay, by, ax, ay, bx - ax, by - ay, ax, 0});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) {
        return l.top != r.top ? l.top < r.top : l.x0 < r.x0;
    });
    return edges;
}

// Fills the spans between the first and second, third and fourth (and so
// on) crossings of every row, each span's right end left out so that
// polygons sharing an edge do not overlap.
void scan(Painter& p, std::vector<Edge>& edges, uint32_t value) {
    if (edges.empty()) return;
    std::vector<Edge*> active;
    size_t next = 0;
    int32_t y = std::max(edges.front().top, p.top);
    int32_t last = 0;
    for (const Edge& e : edges)
        last = std::max(last, e.bottom);
    last = std::min(last, p.bottom);
    for (; y < last; ++y) {
        while (next < edges.size() && edges[next].top <= y) {
            Edge& e = edges[next++];
            if (e.bottom <= y) continue;
            place(e, y);
            active.push_back(&e);
        }
        std::sort(active.begin(), active.end(),
                  [](const Edge* l, const Edge* r) { return l->x < r->x; });
        for (size_t i = 0; i + 1 < active.size(); i += 2)
            if (active[i + 1]->x > active[i]->x)
                paint_span(p, y, active[i]->x, active[i + 1]->x - 1, value);
        std::erase_if(active, [y](const Edge* e) { return e->bottom <= y + 1; });
        for (Edge* e : active)
            step(*e);
    }
}

} // namespace

Err GFX_FillPolygon(Surface* surface, const DrawState* state, const GfxPoint* points, int32_t count,
                    int16_t x, int16_t y, int32_t color) {
    if (!surface || !points || count < 3) return errNone;
    bool screen = (surface->flags & surfScreen) != 0;
    if (!screen && count > gfxMaxPolygonPoints) return errNone;
    Painter p;
    Err err = errNone;
    if (paint_begin(p, surface, state)) {
        if (color >= 0) GFX_SetForeColor(&p.state, static_cast<uint32_t>(color));
        int32_t scale = screen || surface->scale == 256 ? 256 : surface->scale;
        std::vector<Edge> edges = build_edges(points, count, x + p.originX, y + p.originY, scale);
        scan(p, edges, paint_fore(p));
    } else {
        err = errGfxFail;
    }
    paint_end(p);
    return err;
}
