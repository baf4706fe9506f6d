#pragma once

// Vectors of floats for the lane kernels, as the compiler's generic vector
// types: one kernel source serves every vector width, and a kernel inlined
// into a function compiled for a wider instruction set runs at that width.
// The operations are plain IEEE additions, multiplications and divisions, so
// with contraction off a lane computes what a scalar would, at any width.

#include <cstring>
#include <utility>

namespace lanevectors
{
template <int width>
struct FloatVector
{
    typedef float type __attribute__ ((vector_size (width * sizeof (float))));
};

template <int width>
using Floats = typename FloatVector<width>::type;

template <typename Vector>
constexpr int widthOf = static_cast<int> (sizeof (Vector) / sizeof (float));

template <typename Vector>
[[gnu::always_inline]] inline Vector load (const float* source) noexcept
{
    Vector value;
    std::memcpy (&value, source, sizeof value);
    return value;
}

template <typename Vector>
[[gnu::always_inline]] inline void store (float* destination, const Vector& value) noexcept
{
    std::memcpy (destination, &value, sizeof value);
}

template <typename Vector, std::size_t... lane>
[[gnu::always_inline]] inline Vector broadcast (float value, std::index_sequence<lane...>) noexcept
{
    return Vector { (static_cast<void> (lane), value)... };
}

// value in every lane
template <typename Vector>
[[gnu::always_inline]] inline Vector broadcast (float value) noexcept
{
    return broadcast<Vector> (value, std::make_index_sequence<widthOf<Vector>> {});
}
// A value stored four times (16-byte aligned), in every lane: the four copies
// loaded once and repeated across a wider vector.
template <typename Vector, std::size_t... lane>
[[gnu::always_inline]] inline Vector splat (const float* fourCopies, std::index_sequence<lane...>) noexcept
{
    const Floats<4> four = *reinterpret_cast<const Floats<4>*> (__builtin_assume_aligned (fourCopies, 16));
    return __builtin_shufflevector (four, four, (lane % 4)...);
}

template <typename Vector>
[[gnu::always_inline]] inline Vector splat (const float* fourCopies) noexcept
{
    return splat<Vector> (fourCopies, std::make_index_sequence<widthOf<Vector>> {});
}
} // namespace lanevectors
