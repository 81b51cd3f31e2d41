/*
 * Hashes a byte stream in 32-byte stripes over four running lanes, holding back an unfinished
 * stripe until later input completes it. The lanes take in whole stripes only, so where the input
 * is split does not matter. Reading the value folds lanes, total length and held-back bytes into a
 * local result, which leaves the state untouched and lets more bytes follow.
 */
#include "index/ContentHash.h"

#include <QtEndian>

#include <cstring>

namespace ProjectIndex {
namespace detail {

namespace {

constexpr quint64 kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr quint64 kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr quint64 kPrime3 = 0x165667B19E3779F9ULL;
constexpr quint64 kPrime4 = 0x85EBCA77C2B2AE63ULL;
constexpr quint64 kPrime5 = 0x27D4EB2F165667C5ULL;

inline quint64 rotateLeft(quint64 value, int bits)
{
    // Needs bits from 1 to 63: with 0 the right shift would be by 64, which is undefined.
    return (value << bits) | (value >> (64 - bits));
}

inline quint64 read64(const unsigned char* at)
{
    // The fixed byte order gives the same hash on every host, and the address need not be aligned.
    return qFromLittleEndian<quint64>(at);
}

inline quint32 read32(const unsigned char* at)
{
    return qFromLittleEndian<quint32>(at);
}

inline quint64 round(quint64 lane, quint64 input)
{
    lane += input * kPrime2;
    lane = rotateLeft(lane, 31);
    return lane * kPrime1;
}

inline quint64 mergeRound(quint64 hash, quint64 lane)
{
    hash ^= round(0, lane);
    return hash * kPrime1 + kPrime4;
}

// Consumes whole 32-byte stripes; returns how many bytes it took.
inline qint64 stripes(quint64* lanes, const unsigned char* data, qint64 size)
{
    quint64 a = lanes[0], b = lanes[1], c = lanes[2], d = lanes[3];
    qint64 at = 0;
    for (; at + 32 <= size; at += 32) {
        a = round(a, read64(data + at));
        b = round(b, read64(data + at + 8));
        c = round(c, read64(data + at + 16));
        d = round(d, read64(data + at + 24));
    }
    lanes[0] = a;
    lanes[1] = b;
    lanes[2] = c;
    lanes[3] = d;
    return at;
}

} // namespace

ContentHash::ContentHash(quint64 seed) : m_seed(seed)
{
    m_lanes[0] = seed + kPrime1 + kPrime2;
    m_lanes[1] = seed + kPrime2;
    m_lanes[2] = seed;
    m_lanes[3] = seed - kPrime1;
}

void ContentHash::add(const char* data, qint64 size)
{
    if (size <= 0)
        return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    m_total += quint64(size);
    if (m_pendingSize > 0) {
        // With 20 bytes pending and 50 arriving, 12 complete the stripe; of the 38 left, 32 are
        // hashed and 6 become pending.
        const qint64 fill = qMin<qint64>(32 - m_pendingSize, size);
        std::memcpy(m_pending + m_pendingSize, bytes, size_t(fill));
        m_pendingSize += int(fill);
        bytes += fill;
        size -= fill;
        if (m_pendingSize < 32)
            return;
        stripes(m_lanes, m_pending, 32);
        m_pendingSize = 0;
    }
    const qint64 taken = stripes(m_lanes, bytes, size);
    bytes += taken;
    size -= taken;
    // Fewer than 32 bytes are left here, so they fit.
    std::memcpy(m_pending, bytes, size_t(size));
    m_pendingSize = int(size);
}

quint64 ContentHash::value() const
{
    quint64 hash;
    // Below 32 bytes no stripe has reached the lanes, so the seed stands in for them.
    if (m_total >= 32) {
        hash = rotateLeft(m_lanes[0], 1) + rotateLeft(m_lanes[1], 7) + rotateLeft(m_lanes[2], 12)
               + rotateLeft(m_lanes[3], 18);
        for (const quint64 lane : m_lanes)
            hash = mergeRound(hash, lane);
    } else {
        hash = m_seed + kPrime5;
    }
    hash += m_total;
    const unsigned char* at = m_pending;
    const unsigned char* const end = m_pending + m_pendingSize;
    // A tail of 15 bytes is taken as one 8-byte word, one 4-byte word and three single bytes.
    for (; at + 8 <= end; at += 8) {
        hash ^= round(0, read64(at));
        hash = rotateLeft(hash, 27) * kPrime1 + kPrime4;
    }
    if (at + 4 <= end) {
        hash ^= quint64(read32(at)) * kPrime1;
        hash = rotateLeft(hash, 23) * kPrime2 + kPrime3;
        at += 4;
    }
    for (; at < end; ++at) {
        hash ^= quint64(*at) * kPrime5;
        hash = rotateLeft(hash, 11) * kPrime1;
    }
    // Multiplying carries changes only towards higher bits; the shifts bring them back down to the
    // low ones.
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    hash *= kPrime3;
    hash ^= hash >> 32;
    return hash;
}

quint64 ContentHash::of(const char* data, qint64 size, quint64 seed)
{
    ContentHash hash(seed);
    hash.add(data, size);
    return hash.value();
}

} // namespace detail
} // namespace ProjectIndex
