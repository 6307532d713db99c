/*
 * A patient record that copies its stored fields from another patient on assign, and hands its
 * searches and lists to the patient statement adapter it reaches through requireAdapter.
 */
#include "Patient.h"

#include "DatabaseErrors.h"
#include "Exam.h"

namespace lyr {

Patient::Patient(AdapterRegistry *registry)
    : DbPersistent(registry)
{}

void Patient::assign(const DbPersistent &source)
{
    // A source of another record type is ignored and leaves this patient unchanged.
    const auto *p = dynamic_cast<const Patient *>(&source);
    if (!p)
        return;
    ID = p->ID;
    LastName = p->LastName;
    FirstName = p->FirstName;
    SexMale = p->SexMale;
    DateOfBirth = p->DateOfBirth;
    HasDateOfBirth = p->HasDateOfBirth;
    Street = p->Street;
    ZipCode = p->ZipCode;
    City = p->City;
    Insurance = p->Insurance;
    AdditionalID = p->AdditionalID;
    ExternalID = p->ExternalID;
}

PatientStatementAdapter &Patient::patientAdapter() const
{
    auto *a = dynamic_cast<PatientStatementAdapter *>(&requireAdapter());
    // requireAdapter may yield an adapter of another kind; only a patient statement adapter serves
    // these queries, else EDatabaseError is thrown.
    if (!a)
        throw EDatabaseError(QStringLiteral("Es ist keine Datenbank geöffnet."));
    return *a;
}

std::vector<std::unique_ptr<Patient>> Patient::findSimilar() const
{
    return patientAdapter().findSimilar(*this);
}

std::vector<std::unique_ptr<Patient>>
Patient::listByName(const QString &lastName, const QString &firstName, int maximum) const
{
    return patientAdapter().listByName(lastName, firstName, maximum);
}

std::vector<std::unique_ptr<Exam>> Patient::listExams() const
{
    return patientAdapter().listExams(*this);
}

} // namespace lyr
