/*
 * Computes medians for the benchmarks' reports and draws random words for made-up titles and
 * queries from two fixed word lists. The randomness comes from the generator the caller passes in,
 * so the same seed and the same order of calls give the same text again.
 */
#include "bench_common.h"

#include <algorithm>
#include <iterator>

namespace bench {

namespace {

const char* const latinWords[] = {"The", "Last", "Night", "City", "Return", "Dark", "River", "King", "Lost",
                                  "Summer", "Shadow", "Road", "Storm", "Secret", "Home", "War", "Love", "Edge",
                                  "Blue", "Fire", "Sport", "News", "Movies", "Kids", "Music"};
const char* const arabicWords[] = {"الليل", "المدينة", "عودة", "الملك", "سر", "الحب", "قناة", "الرياضية", "أخبار"};

const char* word(std::mt19937& rng, bool arabic)
{
    return arabic ? arabicWords[rng() % std::size(arabicWords)] : latinWords[rng() % std::size(latinWords)];
}

} // namespace

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    // Sorts the by-value copy, so the caller's order survives. Seven values then give index 3;
    // four give the mean of indexes 1 and 2.
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

QByteArray titleWords(std::mt19937& rng, bool arabic)
{
    QByteArray n;
    const int words = 2 + int(rng() % 3);
    for (int w = 0; w < words; ++w) {
        if (w)
            n += ' ';
        n += word(rng, arabic);
    }
    return n;
}

QString randomWord(std::mt19937& rng, bool arabic)
{
    return QString::fromUtf8(word(rng, arabic));
}

} // namespace bench
