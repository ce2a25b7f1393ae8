// The plain segment query: the yardstick the fast one is checked against. Candidates come from
// the octant bins in query_candidate_lists' order, every one sharing a cell of the 8 x 8 grid
// with the segment gets the exact test (terrain/flat_frame.h), and the nearest crossing to p0
// wins, the first met at equal distance. It reads the index's tables and writes nothing.
#include "terrain/flat_frame.h"
#include "terrain/grid.h"
#include "terrain/terrain.h"

// terrain_query_segment must give these same answers, so a change to the candidates or their order
// here has to be matched there. Unloaded terrain or refused ends return 0 with the outputs
// unwritten.
int terrain_query_segment_reference(const Terrain& tr, Vec3 p0, Vec3 p1, int32_t* tri_out, Vec3* hit_out) {
    if (!tr.loaded) return 0;
    p0 -= tr.origin;
    p1 -= tr.origin;
    if (!query_ends_ok(p0, p1)) return 0;

    QueryNearest n;
    const int c = octant_of(p0), d = octant_of(p1);
    uint32_t low, high;
    segment_cell_mask(tr, p0, p1, low, high);

    int lists[QUERY_MAX_LISTS];
    const int list_count = query_candidate_lists(c, d, lists);
    if (list_count < 0) {
        for (int t = 0; t < tr.triangle_count; ++t) {
            if ((tr.cell_mask_low[t] & low) == 0 && (tr.cell_mask_high[t] & high) == 0) continue;
            query_take_exact(tr, t, p0, p1, n);
        }
    } else {
        for (int l = 0; l < list_count; ++l) {
            const int bin = lists[l];
            for (int k = 0; k < tr.bin_counts[bin]; ++k) {
                const int t = tr.bins[bin][k];
                // One shared cell in either half of the mask is enough to try the triangle.
                if ((tr.cell_mask_low[t] & low) == 0 && (tr.cell_mask_high[t] & high) == 0) continue;
                query_take_exact(tr, t, p0, p1, n);
            }
        }
    }
    return query_report(tr, n, tri_out, hit_out);
}
