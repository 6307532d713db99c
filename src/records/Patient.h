#pragma once

#include "DbPersistent.h"

#include <QString>
#include <memory>
#include <vector>

namespace lyr {

class Exam;

// A patient as stored in the patient table. The stored sizes of the text
// fields are enforced when storing.
class Patient : public DbPersistent
{
public:
    explicit Patient(AdapterRegistry *registry = nullptr);

    int32_t ID = 0;    // callers set it: -1 for a new patient, else the number to load
    QString LastName;  // 30
    QString FirstName; // 20
    bool SexMale = false;
    double DateOfBirth = 0; // days since 1899-12-30, valid only with HasDateOfBirth
    bool HasDateOfBirth = false;
    QString Street;       // 30
    QString ZipCode;      // 5
    QString City;         // 24
    QString Insurance;    // 28
    QString AdditionalID; // 20, insurance number
    QString ExternalID;   // 20, number in external practice software

    void assign(const DbPersistent &source) override;
    int32_t recordId() const override { return ID; }

    std::vector<std::unique_ptr<Patient>> findSimilar() const;
    std::vector<std::unique_ptr<Patient>> listByName(const QString &lastName,
                                                     const QString &firstName, int maximum) const;
    std::vector<std::unique_ptr<Exam>> listExams() const;

private:
    PatientStatementAdapter &patientAdapter() const;
};

} // namespace lyr
