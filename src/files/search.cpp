// The viewer's reading in large blocks: backward line starts, newline
// counts and the substring search. The one read block is static here, and
// so is the one last pattern of the program's run.

#include "files/search.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "files/fdhandle.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define DIRPAD_SEARCH_AVX2 1
#endif

namespace {

// Large enough that a read costs little beside the scan of its bytes; the
// pattern's length more, so a match across two blocks is found in one.
constexpr size_t searchBlock = 1 << 20;
char block[searchBlock + searchPatternCapacity];
// The first read of a backward line search.
constexpr size_t firstBackBlock = 1 << 14;

// Bytes read at offset into block, at most want; 0 at the end or on a
// failed read.
size_t readBlock(int fd, off_t offset, size_t want) {
    size_t got = 0;
    while (got < want) {
        const ssize_t n = preadSome(fd, block + got, want - got, offset + static_cast<off_t>(got));
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

char foldByte(char c) {
    return isUpper(c) ? static_cast<char>(c | 0x20) : c;
}

bool isLetter(char c) {
    const char lower = static_cast<char>(c | 0x20);
    return lower >= 'a' && lower <= 'z';
}

// True when the pattern matches at at, which leaves room for all of it.
bool matchesAt(const char *at, const SearchPattern &p) {
    if (!p.foldCase)
        return std::memcmp(at, p.bytes, static_cast<size_t>(p.length)) == 0;
    for (int i = 0; i < p.length; ++i) {
        if (foldByte(at[i]) != p.bytes[i])
            return false;
    }
    return true;
}

bool isSearchable(const SearchPattern &p) {
    return p.length > 0 && std::memchr(p.bytes, '\n', static_cast<size_t>(p.length)) == nullptr;
}

#ifdef __SSE2__
// The candidates among 16 places: where the first and the last byte of the
// pattern both match. A letter is compared with its case bit set, which
// takes its capital and nothing else; other bytes exactly.
struct EdgeTest {
    __m128i first;
    __m128i last;
    __m128i firstBit; // 0x20 where the first byte is a letter compared without case
    __m128i lastBit;
};

EdgeTest makeEdgeTest(const SearchPattern &p) {
    const char a = p.bytes[0];
    const char z = p.bytes[p.length - 1];
    const bool foldA = p.foldCase && isLetter(a);
    const bool foldZ = p.foldCase && isLetter(z);
    return EdgeTest{_mm_set1_epi8(a), _mm_set1_epi8(z), _mm_set1_epi8(foldA ? 0x20 : 0),
                    _mm_set1_epi8(foldZ ? 0x20 : 0)};
}

unsigned candidatesAt(const char *at, const EdgeTest &t, int length) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + length - 1));
    const __m128i hitA = _mm_cmpeq_epi8(_mm_or_si128(a, t.firstBit), t.first);
    const __m128i hitZ = _mm_cmpeq_epi8(_mm_or_si128(z, t.lastBit), t.last);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(hitA, hitZ)));
}
#endif

#ifdef DIRPAD_SEARCH_AVX2
// The same test over 32 places, where the processor has AVX2: the forward
// search's scan runs twice as wide, as memmem's own does.
__attribute__((target("avx2"))) long findFirstWide(const char *hay, size_t places,
                                                   const SearchPattern &p, size_t *scanned) {
    const char a = p.bytes[0];
    const char z = p.bytes[p.length - 1];
    const __m256i first = _mm256_set1_epi8(a);
    const __m256i last = _mm256_set1_epi8(z);
    const __m256i firstBit = _mm256_set1_epi8(p.foldCase && isLetter(a) ? 0x20 : 0);
    const __m256i lastBit = _mm256_set1_epi8(p.foldCase && isLetter(z) ? 0x20 : 0);
    const size_t back = static_cast<size_t>(p.length - 1);
    size_t i = 0;
    for (; i + 32 <= places; i += 32) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(hay + i));
        const __m256i vz = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(hay + i + back));
        const __m256i hit =
            _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(va, firstBit), first),
                             _mm256_cmpeq_epi8(_mm256_or_si256(vz, lastBit), last));
        for (unsigned m = static_cast<unsigned>(_mm256_movemask_epi8(hit)); m != 0; m &= m - 1) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(m));
            if (matchesAt(hay + at, p))
                return static_cast<long>(at);
        }
    }
    *scanned = i;
    return -1;
}

bool hasWideScan() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

std::string &lastPattern() {
    static std::string pattern; // one for the program's run
    return pattern;
}

SearchPattern makeSearchPattern(std::string_view typed) {
    SearchPattern p;
    p.length = static_cast<int>(std::min<size_t>(typed.size(), searchPatternCapacity));
    std::memcpy(p.bytes, typed.data(), static_cast<size_t>(p.length));
    p.foldCase = std::none_of(p.bytes, p.bytes + p.length, isUpper);
    return p;
}

long findInBytes(const char *hay, size_t size, const SearchPattern &p) {
    if (!isSearchable(p) || size < static_cast<size_t>(p.length))
        return -1;
    const size_t places = size - static_cast<size_t>(p.length) + 1;
    size_t i = 0;
#ifdef DIRPAD_SEARCH_AVX2
    if (hasWideScan()) {
        const long at = findFirstWide(hay, places, p, &i);
        if (at >= 0)
            return at;
    }
#endif
#ifdef __SSE2__
    const EdgeTest t = makeEdgeTest(p);
    for (; i + 16 <= places; i += 16) {
        for (unsigned m = candidatesAt(hay + i, t, p.length); m != 0; m &= m - 1) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(m));
            if (matchesAt(hay + at, p))
                return static_cast<long>(at);
        }
    }
#endif
    for (; i < places; ++i) {
        if (matchesAt(hay + i, p))
            return static_cast<long>(i);
    }
    return -1;
}

long findLastInBytes(const char *hay, size_t size, const SearchPattern &p) {
    if (!isSearchable(p) || size < static_cast<size_t>(p.length))
        return -1;
    size_t places = size - static_cast<size_t>(p.length) + 1;
#ifdef __SSE2__
    const EdgeTest t = makeEdgeTest(p);
    for (; places >= 16; places -= 16) {
        const size_t i = places - 16;
        for (unsigned m = candidatesAt(hay + i, t, p.length); m != 0;) {
            const int bit = 31 - __builtin_clz(m);
            if (matchesAt(hay + i + static_cast<size_t>(bit), p))
                return static_cast<long>(i) + bit;
            m &= ~(1u << bit);
        }
    }
#endif
    while (places > 0) {
        --places;
        if (matchesAt(hay + places, p))
            return static_cast<long>(places);
    }
    return -1;
}

long countNewlinesInBytes(const char *bytes, size_t size) {
    long count = 0;
    size_t i = 0;
#ifdef __SSE2__
    // Each compare adds 1 (as -1) to one of 16 byte counters; they are
    // summed before any can pass 255.
    const __m128i newline = _mm_set1_epi8('\n');
    while (i + 16 <= size) {
        __m128i sums = _mm_setzero_si128();
        for (int n = 0; n < 255 && i + 16 <= size; ++n, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(v, newline));
        }
        const __m128i pairs = _mm_sad_epu8(sums, _mm_setzero_si128());
        count += _mm_cvtsi128_si32(pairs) + _mm_cvtsi128_si32(_mm_srli_si128(pairs, 8));
    }
#endif
    for (; i < size; ++i)
        count += bytes[i] == '\n';
    return count;
}

off_t findInFile(int fd, const SearchPattern &p, off_t from, off_t stop, off_t *reached) {
    *reached = from;
    const size_t tail = static_cast<size_t>(std::max(p.length - 1, 0));
    while (from < stop) {
        const size_t starts = static_cast<size_t>(std::min<off_t>(stop - from, searchBlock));
        const size_t got = readBlock(fd, from, starts + tail);
        const long at = findInBytes(block, got, p);
        if (at >= 0 && static_cast<size_t>(at) < starts) {
            *reached = from + at;
            return from + at;
        }
        if (got < starts + tail) {
            // The file ends within this block: no later start can match.
            *reached = from + static_cast<off_t>(std::min(got, starts));
            return -1;
        }
        from += static_cast<off_t>(starts);
        *reached = from;
    }
    return -1;
}

off_t findLastInFile(int fd, const SearchPattern &p, off_t stop, off_t from, off_t limit) {
    const size_t tail = static_cast<size_t>(std::max(p.length - 1, 0));
    while (from > stop) {
        const off_t first = std::max<off_t>(from - static_cast<off_t>(searchBlock), stop);
        const size_t starts = static_cast<size_t>(from - first);
        const size_t want = static_cast<size_t>(
            std::clamp<off_t>(limit - first, 0, static_cast<off_t>(starts + tail)));
        const size_t got = readBlock(fd, first, want);
        const long at = findLastInBytes(block, got, p);
        if (at >= 0)
            return first + at;
        if (got < want)
            return -1; // a failed read: nothing before it can be trusted as searched
        from = first;
    }
    return -1;
}

long long countNewlinesInFile(int fd, off_t from, off_t stop, off_t *reached) {
    long long count = 0;
    while (from < stop) {
        const size_t want = static_cast<size_t>(std::min<off_t>(stop - from, searchBlock));
        const size_t got = readBlock(fd, from, want);
        count += countNewlinesInBytes(block, got);
        from += static_cast<off_t>(got);
        if (got < want)
            break;
    }
    *reached = from;
    return count;
}

off_t lineStartBack(int fd, off_t at, long count) {
    if (count <= 0)
        return at;
    // The byte before at ends the first line passed, newline or not.
    off_t end = at - 1;
    // Small at first, as a line or a page back is near; doubled up to a
    // whole block for a long way back.
    size_t span = firstBackBlock;
    while (end > 0) {
        const off_t first = std::max<off_t>(end - static_cast<off_t>(span), 0);
        span = std::min(span * 2, searchBlock);
        const size_t want = static_cast<size_t>(end - first);
        if (readBlock(fd, first, want) != want)
            return 0;
        for (size_t left = want; left > 0;) {
            const void *nl = memrchr(block, '\n', left);
            if (nl == nullptr)
                break;
            left = static_cast<size_t>(static_cast<const char *>(nl) - block);
            if (--count == 0)
                return first + static_cast<off_t>(left) + 1;
        }
        end = first;
    }
    return 0;
}

off_t passNewlinesInFile(int fd, off_t from, off_t stop, long long *left, off_t *reached) {
    while (from<stop && * left> 0) {
        const size_t want = static_cast<size_t>(std::min<off_t>(stop - from, searchBlock));
        const size_t got = readBlock(fd, from, want);
        const long count = countNewlinesInBytes(block, got);
        if (count < *left) {
            *left -= count;
            from += static_cast<off_t>(got);
            if (got < want)
                break;
            continue;
        }
        // The newline that ends the last line to pass lies in this block.
        const char *p = block;
        for (; *left > 0; --*left)
            p = static_cast<const char *>(
                    std::memchr(p, '\n', got - static_cast<size_t>(p - block))) +
                1;
        *reached = from + (p - block);
        return *reached;
    }
    *reached = from;
    return from;
}

off_t lastNewlineIn(int fd, off_t floor, off_t at) {
    size_t span = firstBackBlock;
    while (at > floor) {
        const off_t first = std::max<off_t>(at - static_cast<off_t>(span), floor);
        span = std::min(span * 2, searchBlock);
        const size_t want = static_cast<size_t>(at - first);
        if (readBlock(fd, first, want) != want)
            return -1;
        if (const void *nl = memrchr(block, '\n', want))
            return first + (static_cast<const char *>(nl) - block);
        at = first;
    }
    return -1;
}
