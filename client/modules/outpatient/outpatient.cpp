// The outpatient module's library; its screens register themselves from their own sources.
