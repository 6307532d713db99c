#include "ExamList.h"

#include "Exam.h"

#include <algorithm>

namespace lyr {

ExamList::ExamList()
{
    m_exams.reserve(8);
}

ExamList::~ExamList() = default;

bool ExamList::contains(const Exam *exam) const
{
    return std::any_of(m_exams.begin(), m_exams.end(),
                       [exam](const auto &e) { return e.get() == exam; });
}

std::unique_ptr<Exam> ExamList::takeOut(const Exam *exam)
{
    auto it = std::find_if(m_exams.begin(), m_exams.end(),
                           [exam](const auto &e) { return e.get() == exam; });
    if (it == m_exams.end())
        return nullptr;
    std::unique_ptr<Exam> out = std::move(*it);
    m_exams.erase(it);
    return out;
}

Exam *ExamList::add(std::unique_ptr<Exam> exam)
{
    if (!exam)
        return nullptr;
    if (contains(exam.get())) { // cannot happen with unique ownership; keep the list's copy
        Exam *listed = exam.release();
        add(listed);
        return contains(listed) ? listed : nullptr;
    }
    Exam *old = findByType(exam->ExamType);
    if (exam->isEmpty()) {
        remove(old);
        return nullptr; // freed here
    }
    // The successor of a stored exam has its number: it takes the lock
    // before the predecessor lets go, so the record is never free between.
    exam->lock();
    remove(old);
    m_exams.push_back(std::move(exam));
    return m_exams.back().get();
}

void ExamList::add(Exam *listed)
{
    if (!listed || !contains(listed))
        return;
    if (listed->isEmpty())
        remove(listed);
}

void ExamList::remove(Exam *exam)
{
    if (!exam)
        return;
    std::unique_ptr<Exam> owned = takeOut(exam);
    if (!owned)
        return;
    owned->unlock();
}

Exam *ExamList::findByType(int examType) const
{
    for (const auto &e : m_exams)
        if (e->ExamType == examType)
            return e.get();
    return nullptr;
}

void ExamList::clear()
{
    while (!m_exams.empty())
        remove(m_exams.front().get());
    m_exams.shrink_to_fit();
    m_exams.reserve(8);
}

} // namespace lyr
