// CTALDTAZV_V_Records: the V reporting records of one DTAZV payment, an inner object of its
// payment record (CComInnerObject), so that its references count on the record and the file.
#pragma once

#include "classregistration.h"
#include "vqtaldtazvreportingrecords.h"

class CTALDTAZV_V_Records
    : public ReportingRecordCollection<CTALDTAZV_V_Records, ITALDTAZV_V_Records, ITALDTAZV_V_Record,
                                       &CLSID_TALDTAZV_V_Records, &IID_ITALDTAZV_V_Records> {
public:
    DECLARE_TAL_REGISTRY(CTALDTAZV_V_Records, "Veltrion.TALDTAZV_V_Records.1", "Veltrion.TALDTAZV_V_Records",
                         IDS_TALDTAZV_V_RECORDS_DESC)
    DECLARE_REPORTING_RECORDS_COM_MAP(CTALDTAZV_V_Records, ITALDTAZV_V_Records)
};
