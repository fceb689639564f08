// Making a form fit its window: the collision check, the spacing search
// and, for dialogs, the size search.
#include "vesk/plat_src/gui/forms.h"

#include "vesk/common/debug.h"
#include "vesk/plat_src/host/host.h"

#include <algorithm>
#include <climits>

namespace {

// Both searches converge in a handful of steps on any sane form; the cap
// only keeps a form whose collisions come and go without order from
// searching forever.
constexpr int kMaxSearchSteps = 64;

constexpr uint32_t kTextChannel = FCC("text");

// Objects that overlap by design or are hidden by layout never collide. An object is also left out
// when it is both not usable and not previous; either flag alone keeps it in.
bool takes_part(const FormObject* o) {
    if (o->flags & (objOverlap | objHiddenByLayout)) return false;
    return !((o->flags & objNotPrevious) && (o->flags & objNotUsable));
}

// Each report goes to two places, the reporter channel and the text channel, with the same format
// and arguments.
template <class... A> void report(const char* format, A... args) {
    DBG_Print(dbgChannelReporter, 0, 0x8000, -1, format, args...);
    DBG_Print(kTextChannel, 0, 0x8000, -1, format, args...);
}

void report_object(const char* format, const FormObject* o) {
    report(format, o->kind, o->tag, o->rect.left, o->rect.top, o->rect.width, o->rect.height,
           o->marginX, o->marginY);
}

// Sums are taken in 32 bits so that left + width cannot overflow int16.
int32_t right_of(const Rect& r) { return int32_t{r.left} + r.width; }
int32_t bottom_of(const Rect& r) { return int32_t{r.top} + r.height; }

Rect client_rect() {
    int32_t w = 0, h = 0;
    HOST().client_size(&w, &h);
    return Rect{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
}

// Stops at the first collision, since the searches only need to know whether any collision exists.
bool collides(Form* form) { return GUI_FormCheckCollisions(form, true) != 0; }

// The dialog size search. The window's client area bounds the height from
// below by a minimum dialog and from above by the window less a strip.
Err size_search(Form* form, const Rect& client) {
    // With s = 2 and a client height of 600, f = 96 and g = 560. The search starts at l = 328 with
    // step 116; a window too short to give g > f leaves the form as it is.
    const int32_t s = gui_scaled(1);
    const int32_t H = client.height, W = client.width;
    const int32_t f = 48 * s, g = H - 20 * s;
    if (g <= f || H <= 0) return 0;
    // The width follows the window's aspect ratio, kept between 160 × s and W; 800 × 600 with l =
    // 300 gives 400. A window no wider than 240 × s passes 0, so the program's width is used.
    const auto width_for = [&](int32_t l) -> int16_t {
        if (W <= 240 * s) return 0;
        return static_cast<int16_t>(std::clamp<int32_t>(l * W / H, 160 * s, W));
    };
    const auto lay = [&](int32_t l) {
        return GUI_FormRelayout(form, client, form->spacing, width_for(l), static_cast<int16_t>(l));
    };
    // This size is restored when even the tallest allowed height still collides.
    const int16_t beforeW = form->rect.width, beforeH = form->rect.height;
    int32_t l = (f + g) / 2, step = (g - f) / 4;
    int32_t smallestFree = INT32_MAX, largestColliding = INT32_MIN;
    Err err = lay(l);
    if (err) return err;
    bool c = collides(form);
    (c ? largestColliding : smallestFree) = l;
    for (int i = 0; i < kMaxSearchSteps; i++) {
        // A colliding layout is made taller and a free one shorter, always staying within [f, g].
        l = c ? std::min(l + step, g) : std::max(l - step, f);
        if ((err = lay(l)) != 0) return err;
        c = collides(form);
        if (c)
            largestColliding = std::max(largestColliding, l);
        else
            smallestFree = std::min(smallestFree, l);
        // The step halves each round but never drops below 6.
        step = std::max<int32_t>(step / 2, 6);
        // A layout that is free even at the minimum height is the smallest possible, so the search
        // stops there.
        if (l == f && !c) return 0;
        if (l == g && c)
            return GUI_FormRelayout(form, client, form->spacing, beforeW, beforeH);
        // Once the smallest free height is within 6 of the largest colliding one, the form settles
        // on the free height, laying out again only if the last try was a different one.
        if (smallestFree != INT32_MAX && largestColliding != INT32_MIN &&
            smallestFree - largestColliding <= 6) {
            return l == smallestFree ? 0 : lay(smallestFree);
        }
    }
    // When the step cap runs out, the smallest free height found is used, or the last layout stays
    // when none was free.
    return smallestFree == INT32_MAX || l == smallestFree ? 0 : lay(smallestFree);
}

// Alerts always get the size search. Other forms get it only when they are modal and their height
// is automatic without layMax.
bool wants_size_search(const Form* form) {
    if (form->resourceType == FCC("ALRT")) return true;
    const uint32_t h = form->layoutFlags[3];
    return (form->flags & formModal) && (h & layAuto) && !(h & layMax);
}

} // namespace

// The inner loop starts after a, so each pair is checked once. An object must also stay inside the
// form by its own margins.
int32_t GUI_FormCheckCollisions(Form* form, bool stopAtFirst) {
    int32_t count = 0;
    for (Node* n = form->objects.next; n != &form->objects; n = n->next) {
        const FormObject* a = reinterpret_cast<const FormObject*>(n);
        if (!takes_part(a)) continue;
        const Rect& r = a->rect;
        const int16_t mx = a->marginX, my = a->marginY;
        if (r.left < mx || r.top < my || form->rect.width < right_of(r) + mx ||
            form->rect.height < bottom_of(r) + my) {
            report("FORMS collision: %t %t (%hd %hd %hd %hd) (%hd %hd) with Border\n", a->kind,
                   a->tag, r.left, r.top, r.width, r.height, mx, my);
            if (stopAtFirst) return 1;
            count++;
        }
        for (Node* m = n->next; m != &form->objects; m = m->next) {
            const FormObject* b = reinterpret_cast<const FormObject*>(m);
            if (!takes_part(b)) continue;
            const int32_t gx = std::max(a->marginX, b->marginX);
            const int32_t gy = std::max(a->marginY, b->marginY);
            // Two objects collide when their rectangles, grown by the larger of their margins,
            // overlap. For example, a at left 0 with width 50 and b at left 55, with margin 10,
            // collide because 55 < 50 + 10.
            if (a->rect.left < right_of(b->rect) + gx && a->rect.top < bottom_of(b->rect) + gy &&
                b->rect.left < right_of(a->rect) + gx && b->rect.top < bottom_of(a->rect) + gy) {
                report_object("FORMS collision: %t %t (%hd %hd %hd %hd) (%hd %hd)...\n", a);
                report_object("           with: %t %t (%hd %hd %hd %hd) (%hd %hd)\n", b);
                if (stopAtFirst) return 1;
                count++;
            }
        }
    }
    return count;
}

// The spacing search is bracketed between lo (free) and hi (colliding) within 0 to 200 percent.
Err GUI_FormFit(Form* form) {
    const Rect client = client_rect();
    bool c = collides(form);
    const int16_t p = form->spacing;
    // A form that collides even at spacing 0 cannot be improved, so it stays as it is without a
    // size search.
    if (p == 0 && c) return 0;
    // A form already free at 200 % skips the spacing search and goes straight to the size search.
    if (p != 200 || c) {
        int32_t step = 50, lo = 0, hi = 200, d = p;
        bool reachedTop = false;
        for (int i = 0; i < kMaxSearchSteps; i++) {
            // Spacing is reduced while the form collides and raised while it is free. For example,
            // 100 free tries 150; if that collides, hi = 150 and the next try is 125; if that is
            // free, lo = 125 and the 25-wide bracket ends the search.
            d = c ? std::max<int32_t>(d - step, 0) : std::min<int32_t>(d + step, 200);
            const Err err = GUI_FormRelayout(form, client, static_cast<int16_t>(d), 0, 0);
            if (err) return err;
            c = collides(form);
            // A collision at 0 returns with the form laid out at 0.
            if (d == 0) {
                if (c) return 0;
                lo = std::max<int32_t>(lo, 0);
            } else if (d == 200) {
                if (!c) {
                    reachedTop = true;
                    break;
                }
                hi = std::min<int32_t>(hi, 200);
            } else if (c) {
                hi = std::min(hi, d);
            } else {
                lo = std::max(lo, d);
            }
            // The step halves down to a floor of 25, and a bracket 25 wide or less ends the
            // search.
            step = std::max<int32_t>(step / 2, 25);
            if (hi - lo <= 25) break;
        }
        if (!reachedTop) {
            // The form is laid out at lo when the last try was elsewhere. If even lo = 200
            // collides, the size search is skipped.
            if (d != lo) {
                const Err err = GUI_FormRelayout(form, client, static_cast<int16_t>(lo), 0, 0);
                if (err) return err;
                if (lo == 200 && collides(form)) return 0;
            } else if (c) {
                return 0;
            }
        }
    }
    return wants_size_search(form) ? size_search(form, client) : 0;
}

Err GUI_FormRefit(Form* form) {
    const Rect client = client_rect();
    form->screenWidth = client.width;
    form->screenHeight = client.height;
    // The client size and a depth of 24 are stored with the form.
    form->screenDepth = 24;
    // These defaults apply on a cache miss: 100 % spacing, and zero width and height, which mean
    // the program's values.
    int16_t spacing = 100, height = 0, width = 0;
    const bool hit =
        GUI_FormCacheLookup(form, client.width, client.height, &spacing, &height, &width);
    if (Err err = GUI_FormRelayout(form, client, spacing, width, height)) return err;
    // A cache hit is laid out directly, with no fitting and no store.
    if (hit) return 0;
    if (Err err = GUI_FormFit(form)) return err;
    // Forms in message mode are fitted but not written to the cache.
    if (!(form->flags & formMessageMode)) GUI_FormCacheStore(form, client.width, client.height);
    return 0;
}
