#pragma once

#include <QtGlobal>

// XXH64: a fast 64-bit hash over bytes fed in pieces of any size, so that a
// file written from several buffers and the same file read back in one piece
// give the same value.

namespace ProjectIndex {
namespace detail {

class ContentHash {
public:
    explicit ContentHash(quint64 seed = 0);
    void add(const char* data, qint64 size);
    quint64 value() const;

    static quint64 of(const char* data, qint64 size, quint64 seed = 0);

private:
    quint64 m_lanes[4];
    quint64 m_seed;
    quint64 m_total = 0;
    unsigned char m_pending[32];
    int m_pendingSize = 0;
};

} // namespace detail
} // namespace ProjectIndex
