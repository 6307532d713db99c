#pragma once

#include <memory>
#include <vector>

namespace lyr {

class Exam;

// The exams a workstation shows for one patient, at most one per exam type.
// Holding an exam here means holding this workstation's lock on its stored
// record; an exam leaves only through remove, clear or a successor of its type.
class ExamList
{
public:
    ExamList();
    // Frees the exams without unlocking them (the session's end releases the locks).
    ~ExamList();
    ExamList(const ExamList &) = delete;
    ExamList &operator=(const ExamList &) = delete;

    // Takes the exam. An exam of the same type already listed is unlocked and
    // freed; the new one is freed when it is empty, else locked (before the
    // old one is unlocked) and appended.
    // Returns the exam when it was kept, null when it was freed.
    Exam *add(std::unique_ptr<Exam> exam);
    // For an exam already in the list: takes it out, unlocks and frees it when
    // it has become empty; otherwise nothing happens.
    void add(Exam *listed);
    // Takes the exam out (if listed), unlocks and frees it; nothing for null.
    void remove(Exam *exam);
    Exam *findByType(int examType) const;
    void clear();

    int count() const { return int(m_exams.size()); }
    Exam *at(int i) const { return m_exams.at(size_t(i)).get(); }
    bool contains(const Exam *exam) const;

private:
    std::unique_ptr<Exam> takeOut(const Exam *exam);

    std::vector<std::unique_ptr<Exam>> m_exams;
};

} // namespace lyr
