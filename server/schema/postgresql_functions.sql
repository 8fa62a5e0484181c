-- The site's functions on PostgreSQL, with the results of dbo.FGetCode and dbo.FGetNewSN of
-- mssql.sql and of the embedded database's built-in ones (functions.cpp).

-- Input code of a text: kind 'Py' pinyin initials, 'Wb86' first Wubi-86 keys, upper case.
-- ASCII (and full-width) letters and digits are kept, letters upper-cased; other characters
-- without a code are left out. Another kind is refused.
CREATE FUNCTION FGetCode(t text, kind text) RETURNS text LANGUAGE plpgsql STABLE AS $$
DECLARE
  pinyin boolean;
  result text := '';
  u integer;
  code text;
BEGIN
  IF t IS NULL OR kind IS NULL THEN RETURN NULL; END IF;
  IF upper(kind) = 'PY' THEN pinyin := true;
  ELSIF upper(kind) = 'WB86' THEN pinyin := false;
  ELSE RAISE EXCEPTION 'FGetCode: unknown code kind %', kind;
  END IF;
  FOR i IN 1 .. length(t) LOOP
    u := ascii(substr(t, i, 1));
    IF u BETWEEN 65281 AND 65374 THEN u := u - 65248; END IF;
    IF u BETWEEN 97 AND 122 THEN result := result || chr(u - 32);
    ELSIF u BETWEEN 65 AND 90 OR u BETWEEN 48 AND 57 THEN result := result || chr(u);
    ELSIF u >= 128 THEN
      SELECT CASE WHEN pinyin THEN c.Py ELSE c.Wb END INTO code FROM DictCharCode c WHERE c.Hz = chr(u);
      IF code IS NOT NULL THEN result := result || code; END IF;
    END IF;
  END LOOP;
  RETURN result;
END $$;

-- Serials of BookInpatient: yyyymmdd, the ControlSn prefix of the table, then the highest
-- sequence issued today + 1 + step, padded on the left with the mask's characters.
-- The unique key xak1BookInpatient refuses a serial taken meanwhile by another admission.
CREATE FUNCTION FGetNewSN(step integer, tbl text, mask text) RETURNS text LANGUAGE plpgsql STABLE AS $$
DECLARE
  pre text;
  last bigint;
  seq text;
BEGIN
  IF upper(tbl) <> 'BOOKINPATIENT' THEN RAISE EXCEPTION 'FGetNewSN: unsupported table %', tbl; END IF;
  pre := to_char(getdate(), 'YYYYMMDD')
         || coalesce((SELECT SnPre FROM ControlSn WHERE sntable = 'BookInpatient' LIMIT 1), '');
  SELECT max(CASE WHEN length(HandleSN) > length(pre) AND substr(HandleSN, length(pre) + 1) ~ '^[0-9]+$'
                  THEN substr(HandleSN, length(pre) + 1)::bigint END)
    INTO last FROM BookInpatient WHERE left(HandleSN, length(pre)) = pre;
  seq := (coalesce(last, 0) + 1 + step)::text;
  IF length(seq) < length(mask) THEN seq := left(mask, length(mask) - length(seq)) || seq; END IF;
  RETURN pre || seq;
END $$;
