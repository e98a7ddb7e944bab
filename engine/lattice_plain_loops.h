#pragma once
#include "engine/permutohedral_lattice.h"

// The lattice's operations as plain loops: one point, one vertex and one
// lookup at a time, with the operations of their definition in its order.
// The lattice runs them for the sizes it has no faster form for, and the
// tests hold the faster forms to them bit for bit.

// Embeds `position` into the lattice's elevated, greedy, rank and barycentric
// (or, beyond the range, the origin, setting outOfRange).
void plainEmbed(PermutohedralLattice& lattice, const float* position);

// Embeds `position`, adds `value` into the d + 1 vertices of its simplex and
// records each contribution.
void plainSplat(PermutohedralLattice& lattice, const float* position, const float* value);

// Blurs along each axis, looking both neighbours of every point up.
void plainBlur(PermutohedralLattice& lattice);

// Overwrites `out` (vd floats) with the sum of the next d + 1 records.
void plainSlice(PermutohedralLattice& lattice, float* out);

// Adds the weighted values of the vertices of the simplex last embedded into
// `out`; vertices that do not exist yet are created with zero values.
void plainAddVertexValues(PermutohedralLattice& lattice, float* out);

// Embeds `position` afresh and adds the filtered value there into `out`.
void plainSliceAt(PermutohedralLattice& lattice, const float* position, float* out);
