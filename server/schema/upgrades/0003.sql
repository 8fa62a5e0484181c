-- Version 3: sessions kept in the database, so that several servers can serve one site; the views
-- made anew from the one schema source (the fees' day is a text date in both of their parts).
CREATE TABLE ControlSession (
  ID int identity(1,1) primary key,
  TokenHash varchar(64) not null,
  UserID int not null references BaseUser(ID) on delete cascade,
  Opened datetime not null default getdate(),
  LastUsed datetime not null default getdate(),
  CONSTRAINT xak1ControlSession UNIQUE (TokenHash)
);
CREATE INDEX IX_ControlSession_UserID ON ControlSession(UserID);
--@recreate-views
INSERT INTO ControlSchema(Version) VALUES (3);
