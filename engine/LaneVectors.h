#pragma once

// Vectors of floats and doubles for the lane kernels, as the compiler's
// generic vector types: one kernel source serves every vector width, and a
// kernel inlined into a function compiled for a wider instruction set runs at
// that width. The operations are plain IEEE additions, multiplications,
// divisions, square roots and conversions, so with contraction off a lane
// computes what a scalar would, at any width.

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

namespace lanevectors
{
template <typename Element, int width>
struct VectorOf
{
    typedef Element type __attribute__ ((vector_size (width * sizeof (Element))));
};

template <int width>
using Floats = typename VectorOf<float, width>::type;

// As many doubles as a Floats<width> has floats (twice its size).
template <int width>
using Doubles = typename VectorOf<double, width>::type;

// 32-bit words for the bits of a Floats<width>, unsigned and signed.
template <int width>
using Words = typename VectorOf<unsigned int, width>::type;

template <int width>
using SignedWords = typename VectorOf<int, width>::type;

template <typename V>
using ElementOf = std::remove_cv_t<std::remove_reference_t<decltype (std::declval<V>()[0])>>;

template <typename V>
constexpr int widthOf = static_cast<int> (sizeof (V) / sizeof (ElementOf<V>));

template <typename V>
[[gnu::always_inline]] inline V load (const ElementOf<V>* source) noexcept
{
    V value;
    std::memcpy (&value, source, sizeof value);
    return value;
}

template <typename V>
[[gnu::always_inline]] inline void store (ElementOf<V>* destination, const V& value) noexcept
{
    std::memcpy (destination, &value, sizeof value);
}

template <typename V, std::size_t... lane>
[[gnu::always_inline]] inline V broadcast (ElementOf<V> value, std::index_sequence<lane...>) noexcept
{
    return V { (static_cast<void> (lane), value)... };
}

// value in every lane
template <typename V>
[[gnu::always_inline]] inline V broadcast (ElementOf<V> value) noexcept
{
    return broadcast<V> (value, std::make_index_sequence<widthOf<V>> {});
}

template <typename V, std::size_t... lane>
[[gnu::always_inline]] inline auto lowHalf (V value, std::index_sequence<lane...>) noexcept
{
    return __builtin_shufflevector (value, value, lane...);
}

template <typename V, std::size_t... lane>
[[gnu::always_inline]] inline auto highHalf (V value, std::index_sequence<lane...>) noexcept
{
    return __builtin_shufflevector (value, value, (lane + sizeof... (lane))...);
}

template <typename Half, std::size_t... lane>
[[gnu::always_inline]] inline auto joined (Half low, Half high, std::index_sequence<lane...>) noexcept
{
    return __builtin_shufflevector (low, high, lane...);
}

// Each lane of value (floats or 32-bit integers) exactly as a double, for a
// vector of half a target's width: widened as the lower half of a vector of
// twice as many lanes whose upper half is left undefined, since GCC widens a
// vector of four into four doubles in two halves and joins them, and a
// vector of eight into two whole vectors.
template <typename Narrow, std::size_t... lane>
[[gnu::always_inline]] inline auto widenedToDoubles (Narrow value, std::index_sequence<lane...>) noexcept
{
    constexpr int width = static_cast<int> (sizeof... (lane));
    using Twice = typename VectorOf<ElementOf<Narrow>, 2 * width>::type;
    const Twice doubled = __builtin_shufflevector (value, value, lane..., (static_cast<int> (lane) * 0 - 1)...);
    const Doubles<2 * width> widened = __builtin_convertvector (doubled, Doubles<2 * width>);
    return __builtin_shufflevector (widened, widened, lane...);
}

template <typename Narrow>
[[gnu::always_inline]] inline Doubles<widthOf<Narrow>> widenedToDoubles (Narrow value) noexcept
{
    return widenedToDoubles (value, std::make_index_sequence<widthOf<Narrow>> {});
}

// Whether any lane of a comparison of floats is set: halves folded together
// down to four lanes, whose sign bits the baseline instruction gathers.
template <typename Mask>
[[gnu::always_inline]] inline bool anyLane (Mask mask) noexcept
{
    constexpr auto width = static_cast<std::size_t> (widthOf<Mask>);
    if constexpr (width == 4)
        return _mm_movemask_ps (reinterpret_cast<__m128> (mask)) != 0;
    else
        return anyLane (lowHalf (mask, std::make_index_sequence<width / 2> {}) | highHalf (mask, std::make_index_sequence<width / 2> {}));
}

// Each lane's correctly rounded square root, as std::sqrt gives it. The
// lanes are taken one by one in the source; the kernels' file is compiled
// without errno from the maths functions (engine/CMakeLists.txt), so each
// std::sqrt is the bare instruction and the compiler joins the lanes into
// square roots of the target's full width, which round each lane alike.
template <typename Wide>
[[gnu::always_inline]] inline Wide squareRoot (Wide value) noexcept
{
    Wide root;
    for (int lane = 0; lane < widthOf<Wide>; ++lane)
        root[lane] = std::sqrt (value[lane]);
    return root;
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
