/*
 * Vec, Mat and Block map one, two or three inclusive index ranges onto a single std::vector in
 * row-major order by subtracting each lower bound. create sizes the storage through detail::extent
 * and detail::product, so malformed bounds or an element count that would wrap become
 * AllocationFailure instead of a wrong size. The bounds are recorded only after the allocation has
 * succeeded. release empties the storage, and Vec and Mat also reset their bounds to the empty
 * range.
 */
#pragma once
// Named working arrays with inclusive, caller-chosen index bounds (almost always from 1), so
// that indices read like the file formats. Storage is contiguous; indices are checked in debug
// builds. An allocation that fails throws AllocationFailure with the array's name, which the
// entry points turn into message code -1.
#include <cassert>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/stop.h"

namespace valto {

namespace detail {
// Number of elements of the inclusive range lo..hi; throws AllocationFailure when the range is
// malformed or the product of the dimensions cannot be held.
inline size_t extent(long lo, long hi, const std::string& name) {
    // hi equal to lo - 1 is accepted as an empty range (1..0 gives 0 elements); anything lower
    // throws.
    if (hi < lo - 1) throw AllocationFailure{name};
    return static_cast<size_t>(hi - lo + 1);
}
inline size_t product(size_t a, size_t b, const std::string& name) {
    // The overflow is tested by division before multiplying, so a product that would wrap past
    // SIZE_MAX throws; a zero a always passes.
    if (a != 0 && b > SIZE_MAX / a) throw AllocationFailure{name};
    return a * b;
}
template <typename T>
void allocate(std::vector<T>& data, size_t n, const std::string& name) {
    try {
        // Sizes above max_size, as well as bad_alloc and length_error from assign, all become
        // AllocationFailure carrying the array's name.
        if (n > data.max_size()) throw AllocationFailure{name};
        // assign discards the old contents and value-initializes every element, so arithmetic
        // element types start at zero.
        data.assign(n, T{});
    } catch (const std::bad_alloc&) {
        throw AllocationFailure{name};
    } catch (const std::length_error&) {
        throw AllocationFailure{name};
    }
}
}  // namespace detail

template <typename T>
class Vec {
public:
    Vec() = default;
    Vec(long lo, long hi, std::string name) { create(lo, hi, std::move(name)); }

    void create(long lo, long hi, std::string name) {
        name_ = std::move(name);
        detail::allocate(data_, detail::extent(lo, hi, name_), name_);
        // Bounds change only after allocate has returned, so a failed create does not record the
        // new range.
        lo_ = lo;
        hi_ = hi;
        allocated_ = true;
    }
    void release() {
        data_ = {};
        allocated_ = false;
        // lo 1 and hi 0 is the same empty range a default Vec has, so the assert in operator[]
        // rejects every index afterwards.
        lo_ = 1;
        hi_ = 0;
    }
    bool allocated() const { return allocated_; }
    long lo() const { return lo_; }
    long hi() const { return hi_; }
    size_t size() const { return data_.size(); }
    const std::string& name() const { return name_; }

    T& operator[](long i) {
        assert(i >= lo_ && i <= hi_);
        // Index i is stored at position i - lo: in Vec(0, 9) element 0 is at position 0, while
        // with lo 1 element 1 is at position 0.
        return data_[static_cast<size_t>(i - lo_)];
    }
    const T& operator[](long i) const {
        assert(i >= lo_ && i <= hi_);
        return data_[static_cast<size_t>(i - lo_)];
    }
    // fill sets every stored element; an empty or released array is left as it is.
    void fill(const T& v) { std::fill(data_.begin(), data_.end(), v); }

private:
    std::vector<T> data_;
    long lo_ = 1, hi_ = 0;
    bool allocated_ = false;
    std::string name_;
};

template <typename T>
class Mat {
public:
    Mat() = default;
    Mat(long rlo, long rhi, long clo, long chi, std::string name) {
        create(rlo, rhi, clo, chi, std::move(name));
    }

    void create(long rlo, long rhi, long clo, long chi, std::string name) {
        name_ = std::move(name);
        const size_t rows = detail::extent(rlo, rhi, name_);
        // cols_ is kept as the row stride used by operator().
        cols_ = detail::extent(clo, chi, name_);
        detail::allocate(data_, detail::product(rows, cols_, name_), name_);
        rlo_ = rlo;
        rhi_ = rhi;
        clo_ = clo;
        chi_ = chi;
        allocated_ = true;
    }
    void release() {
        data_ = {};
        allocated_ = false;
        rlo_ = clo_ = 1;
        rhi_ = chi_ = 0;
        cols_ = 0;
    }
    bool allocated() const { return allocated_; }
    long rowLo() const { return rlo_; }
    long rowHi() const { return rhi_; }
    long colLo() const { return clo_; }
    long colHi() const { return chi_; }
    const std::string& name() const { return name_; }

    T& operator()(long r, long c) {
        assert(r >= rlo_ && r <= rhi_ && c >= clo_ && c <= chi_);
        // Row-major order: with rows 1..3 and columns 1..4, element (2,3) sits at (2-1)*4 + (3-1)
        // = 6.
        return data_[static_cast<size_t>(r - rlo_) * cols_ + static_cast<size_t>(c - clo_)];
    }
    const T& operator()(long r, long c) const {
        assert(r >= rlo_ && r <= rhi_ && c >= clo_ && c <= chi_);
        return data_[static_cast<size_t>(r - rlo_) * cols_ + static_cast<size_t>(c - clo_)];
    }
    void fill(const T& v) { std::fill(data_.begin(), data_.end(), v); }

private:
    std::vector<T> data_;
    long rlo_ = 1, rhi_ = 0, clo_ = 1, chi_ = 0;
    size_t cols_ = 0;
    bool allocated_ = false;
    std::string name_;
};

// Three indices (first, row, column); zero-filled when created.
template <typename T>
class Block {
public:
    Block() = default;
    Block(long lo1, long hi1, long lo2, long hi2, long lo3, long hi3, std::string name) {
        create(lo1, hi1, lo2, hi2, lo3, hi3, std::move(name));
    }

    void create(long lo1, long hi1, long lo2, long hi2, long lo3, long hi3, std::string name) {
        name_ = std::move(name);
        const size_t n1 = detail::extent(lo1, hi1, name_);
        n2_ = detail::extent(lo2, hi2, name_);
        n3_ = detail::extent(lo3, hi3, name_);
        // The product n2*n3 is checked first and then multiplied by n1, so overflow is caught at
        // either step.
        detail::allocate(data_, detail::product(n1, detail::product(n2_, n3_, name_), name_),
                         name_);
        lo_[0] = lo1;
        lo_[1] = lo2;
        lo_[2] = lo3;
        hi_[0] = hi1;
        hi_[1] = hi2;
        hi_[2] = hi3;
        allocated_ = true;
    }
    void release() {
        data_ = {};
        allocated_ = false;
    }
    bool allocated() const { return allocated_; }
    long lo(int dim) const { return lo_[dim]; }
    long hi(int dim) const { return hi_[dim]; }
    const std::string& name() const { return name_; }

    T& operator()(long i, long j, long k) { return data_[index(i, j, k)]; }
    const T& operator()(long i, long j, long k) const { return data_[index(i, j, k)]; }

private:
    size_t index(long i, long j, long k) const {
        assert(i >= lo_[0] && i <= hi_[0] && j >= lo_[1] && j <= hi_[1] && k >= lo_[2] &&
               k <= hi_[2]);
        // With bounds 1..2, 1..3 and 1..4, element (2,3,4) sits at ((1)*3 + 2)*4 + 3 = 23, the
        // last of 24 elements.
        return (static_cast<size_t>(i - lo_[0]) * n2_ + static_cast<size_t>(j - lo_[1])) * n3_ +
               static_cast<size_t>(k - lo_[2]);
    }
    std::vector<T> data_;
    // The default bounds make every dimension an empty range, so any index fails the assert until
    // create has run.
    long lo_[3] = {1, 1, 1}, hi_[3] = {0, 0, 0};
    size_t n2_ = 0, n3_ = 0;
    bool allocated_ = false;
    std::string name_;
};

}  // namespace valto
