-- The T-SQL built-ins PostgreSQL lacks, in the forms the translator emits (as the SQLite
-- backend registers them on every connection). Made with the schema, before the tables.
-- Dates are timestamp(0); texts that hold dates (the order dates) are converted on the way in.

-- GETDATE(): the time the statement started, to the second, in the session's time zone.
CREATE FUNCTION getdate() RETURNS timestamp(0) LANGUAGE sql STABLE AS
$$ SELECT date_trunc('second', statement_timestamp())::timestamp(0) $$;

-- A text cut to len characters (len < 0: kept whole), padded with blanks when pad is 1.
CREATE FUNCTION tsql_fit(s text, len integer, pad integer) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN s IS NULL THEN NULL WHEN len < 0 THEN s WHEN pad = 1 THEN rpad(s, len) ELSE left(s, len) END $$;

-- A text read as a date and time; NULL when it is none.
CREATE FUNCTION tsql_try_timestamp(v text) RETURNS timestamp LANGUAGE plpgsql STABLE AS
$$ BEGIN RETURN v::timestamp; EXCEPTION WHEN others THEN RETURN NULL; END $$;

-- CONVERT/CAST to a character type: tsql_text(value, length, pad, style).
CREATE FUNCTION tsql_text(v timestamp, len integer, pad integer, style integer) RETURNS text LANGUAGE sql STABLE AS
$$ SELECT tsql_fit(to_char(v, CASE style
     WHEN 23 THEN 'YYYY-MM-DD' WHEN 102 THEN 'YYYY.MM.DD' WHEN 111 THEN 'YYYY/MM/DD' WHEN 112 THEN 'YYYYMMDD'
     WHEN 108 THEN 'HH24:MI:SS' WHEN 21 THEN 'YYYY-MM-DD HH24:MI:SS.MS' WHEN 121 THEN 'YYYY-MM-DD HH24:MI:SS.MS'
     WHEN 126 THEN 'YYYY-MM-DD"T"HH24:MI:SS' ELSE 'YYYY-MM-DD HH24:MI:SS' END), len, pad) $$;
CREATE FUNCTION tsql_text(v date, len integer, pad integer, style integer) RETURNS text LANGUAGE sql STABLE AS
$$ SELECT CASE WHEN style IS NULL THEN tsql_fit(to_char(v, 'YYYY-MM-DD'), len, pad)
               ELSE tsql_text(v::timestamp, len, pad, style) END $$;
CREATE FUNCTION tsql_text(v text, len integer, pad integer, style integer) RETURNS text LANGUAGE sql STABLE AS
$$ SELECT tsql_fit(CASE WHEN style IS NULL THEN v
                        ELSE coalesce(tsql_text(tsql_try_timestamp(v), -1, 0, style), v) END, len, pad) $$;
CREATE FUNCTION tsql_text(v numeric, len integer, pad integer, style integer) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT tsql_fit(v::text, len, pad) $$;
CREATE FUNCTION tsql_text(v bigint, len integer, pad integer, style integer) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT tsql_fit(v::text, len, pad) $$;
CREATE FUNCTION tsql_text(v integer, len integer, pad integer, style integer) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT tsql_fit(v::text, len, pad) $$;
CREATE FUNCTION tsql_text(v double precision, len integer, pad integer, style integer) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT tsql_fit(v::text, len, pad) $$;

-- DATEADD(part, n, x); weekday and dayofyear count days, as in T-SQL.
CREATE FUNCTION tsql_dateadd(part text, n numeric, v timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE part
     WHEN 'year' THEN v + make_interval(years => trunc(n)::integer)
     WHEN 'quarter' THEN v + make_interval(months => 3 * trunc(n)::integer)
     WHEN 'month' THEN v + make_interval(months => trunc(n)::integer)
     WHEN 'week' THEN v + make_interval(days => 7 * trunc(n)::integer)
     WHEN 'hour' THEN v + make_interval(hours => trunc(n)::integer)
     WHEN 'minute' THEN v + make_interval(mins => trunc(n)::integer)
     WHEN 'second' THEN v + make_interval(secs => trunc(n))
     WHEN 'millisecond' THEN v + make_interval(secs => trunc(n) / 1000)
     ELSE v + make_interval(days => trunc(n)::integer) END $$;
CREATE FUNCTION tsql_dateadd(part text, n numeric, v text) RETURNS timestamp LANGUAGE sql STABLE AS
$$ SELECT tsql_dateadd(part, n, v::timestamp) $$;

-- DATEDIFF(part, a, b): the part boundaries crossed from a to b (weeks begin on Sunday).
CREATE FUNCTION tsql_datediff(part text, a timestamp, b timestamp) RETURNS bigint LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE part
     WHEN 'year' THEN (extract(year FROM b) - extract(year FROM a))::bigint
     WHEN 'quarter' THEN (extract(year FROM b) * 4 + extract(quarter FROM b)
                          - extract(year FROM a) * 4 - extract(quarter FROM a))::bigint
     WHEN 'month' THEN (extract(year FROM b) * 12 + extract(month FROM b)
                        - extract(year FROM a) * 12 - extract(month FROM a))::bigint
     WHEN 'week' THEN floor((b::date - DATE '1970-01-04') / 7.0)::bigint - floor((a::date - DATE '1970-01-04') / 7.0)::bigint
     WHEN 'hour' THEN floor(extract(epoch FROM b) / 3600)::bigint - floor(extract(epoch FROM a) / 3600)::bigint
     WHEN 'minute' THEN floor(extract(epoch FROM b) / 60)::bigint - floor(extract(epoch FROM a) / 60)::bigint
     WHEN 'second' THEN floor(extract(epoch FROM b))::bigint - floor(extract(epoch FROM a))::bigint
     WHEN 'millisecond' THEN floor(extract(epoch FROM b) * 1000)::bigint - floor(extract(epoch FROM a) * 1000)::bigint
     ELSE (b::date - a::date)::bigint END $$;
CREATE FUNCTION tsql_datediff(part text, a text, b text) RETURNS bigint LANGUAGE sql STABLE AS
$$ SELECT tsql_datediff(part, a::timestamp, b::timestamp) $$;

-- DATEPART(part, x), and YEAR, MONTH, DAY.
CREATE FUNCTION tsql_datepart(part text, v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS
$$ SELECT (CASE part
     WHEN 'year' THEN extract(year FROM v) WHEN 'quarter' THEN extract(quarter FROM v)
     WHEN 'month' THEN extract(month FROM v) WHEN 'dayofyear' THEN extract(doy FROM v)
     WHEN 'day' THEN extract(day FROM v) WHEN 'weekday' THEN extract(dow FROM v) + 1
     WHEN 'week' THEN floor((extract(doy FROM v) - 1 + extract(dow FROM date_trunc('year', v))) / 7) + 1
     WHEN 'hour' THEN extract(hour FROM v) WHEN 'minute' THEN extract(minute FROM v)
     WHEN 'second' THEN floor(extract(second FROM v))
     ELSE floor(extract(milliseconds FROM v))::integer % 1000 END)::integer $$;
CREATE FUNCTION tsql_datepart(part text, v text) RETURNS integer LANGUAGE sql STABLE AS
$$ SELECT tsql_datepart(part, v::timestamp) $$;
CREATE FUNCTION year(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT extract(year FROM v)::integer $$;
CREATE FUNCTION year(v text) RETURNS integer LANGUAGE sql STABLE AS $$ SELECT extract(year FROM v::timestamp)::integer $$;
CREATE FUNCTION month(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT extract(month FROM v)::integer $$;
CREATE FUNCTION month(v text) RETURNS integer LANGUAGE sql STABLE AS $$ SELECT extract(month FROM v::timestamp)::integer $$;
CREATE FUNCTION day(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT extract(day FROM v)::integer $$;
CREATE FUNCTION day(v text) RETURNS integer LANGUAGE sql STABLE AS $$ SELECT extract(day FROM v::timestamp)::integer $$;

-- CHARINDEX(find, text[, start]): the 1-based position, ASCII case ignored, 0 when absent.
CREATE FUNCTION charindex(f text, t text, start integer DEFAULT 1) RETURNS integer LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN f IS NULL OR t IS NULL THEN NULL WHEN f = '' THEN 0
     ELSE coalesce(nullif(strpos(lower(substr(t, greatest(start, 1))), lower(f)), 0) + greatest(start, 1) - 1, 0) END $$;

-- "+" of two texts concatenates, as in T-SQL, where the translator cannot tell the operands' types.
CREATE OPERATOR + (LEFTARG = text, RIGHTARG = text, FUNCTION = textcat);

-- LIKE on a date or a number compares its text, as the embedded database stores them.
CREATE FUNCTION tsql_ilike(v timestamp, p text) RETURNS boolean LANGUAGE sql STABLE AS
$$ SELECT to_char(v, 'YYYY-MM-DD HH24:MI:SS') ILIKE p $$;
CREATE FUNCTION tsql_not_ilike(v timestamp, p text) RETURNS boolean LANGUAGE sql STABLE AS
$$ SELECT to_char(v, 'YYYY-MM-DD HH24:MI:SS') NOT ILIKE p $$;
CREATE OPERATOR ~~* (LEFTARG = timestamp, RIGHTARG = text, FUNCTION = tsql_ilike);
CREATE OPERATOR !~~* (LEFTARG = timestamp, RIGHTARG = text, FUNCTION = tsql_not_ilike);
CREATE FUNCTION tsql_ilike(v numeric, p text) RETURNS boolean LANGUAGE sql IMMUTABLE AS $$ SELECT v::text ILIKE p $$;
CREATE FUNCTION tsql_not_ilike(v numeric, p text) RETURNS boolean LANGUAGE sql IMMUTABLE AS $$ SELECT v::text NOT ILIKE p $$;
CREATE OPERATOR ~~* (LEFTARG = numeric, RIGHTARG = text, FUNCTION = tsql_ilike);
CREATE OPERATOR !~~* (LEFTARG = numeric, RIGHTARG = text, FUNCTION = tsql_not_ilike);
CREATE FUNCTION tsql_ilike(v bigint, p text) RETURNS boolean LANGUAGE sql IMMUTABLE AS $$ SELECT v::text ILIKE p $$;
CREATE FUNCTION tsql_not_ilike(v bigint, p text) RETURNS boolean LANGUAGE sql IMMUTABLE AS $$ SELECT v::text NOT ILIKE p $$;
CREATE OPERATOR ~~* (LEFTARG = bigint, RIGHTARG = text, FUNCTION = tsql_ilike);
CREATE OPERATOR !~~* (LEFTARG = bigint, RIGHTARG = text, FUNCTION = tsql_not_ilike);
CREATE FUNCTION tsql_ilike(v integer, p text) RETURNS boolean LANGUAGE sql IMMUTABLE AS $$ SELECT v::text ILIKE p $$;
CREATE FUNCTION tsql_not_ilike(v integer, p text) RETURNS boolean LANGUAGE sql IMMUTABLE AS $$ SELECT v::text NOT ILIKE p $$;
CREATE OPERATOR ~~* (LEFTARG = integer, RIGHTARG = text, FUNCTION = tsql_ilike);
CREATE OPERATOR !~~* (LEFTARG = integer, RIGHTARG = text, FUNCTION = tsql_not_ilike);

-- T-SQL compares a date with a text by reading the text as a date.
CREATE FUNCTION tsql_lt(a timestamp, b text) RETURNS boolean LANGUAGE sql STABLE AS $$ SELECT a < b::timestamp $$;
CREATE FUNCTION tsql_le(a timestamp, b text) RETURNS boolean LANGUAGE sql STABLE AS $$ SELECT a <= b::timestamp $$;
CREATE FUNCTION tsql_gt(a timestamp, b text) RETURNS boolean LANGUAGE sql STABLE AS $$ SELECT a > b::timestamp $$;
CREATE FUNCTION tsql_ge(a timestamp, b text) RETURNS boolean LANGUAGE sql STABLE AS $$ SELECT a >= b::timestamp $$;
CREATE FUNCTION tsql_eq(a timestamp, b text) RETURNS boolean LANGUAGE sql STABLE AS $$ SELECT a = b::timestamp $$;
CREATE FUNCTION tsql_ne(a timestamp, b text) RETURNS boolean LANGUAGE sql STABLE AS $$ SELECT a <> b::timestamp $$;
CREATE FUNCTION tsql_lt(a text, b timestamp) RETURNS boolean LANGUAGE sql STABLE AS $$ SELECT a::timestamp < b $$;
CREATE FUNCTION tsql_le(a text, b timestamp) RETURNS boolean LANGUAGE sql STABLE AS $$ SELECT a::timestamp <= b $$;
CREATE FUNCTION tsql_gt(a text, b timestamp) RETURNS boolean LANGUAGE sql STABLE AS $$ SELECT a::timestamp > b $$;
CREATE FUNCTION tsql_ge(a text, b timestamp) RETURNS boolean LANGUAGE sql STABLE AS $$ SELECT a::timestamp >= b $$;
CREATE FUNCTION tsql_eq(a text, b timestamp) RETURNS boolean LANGUAGE sql STABLE AS $$ SELECT a::timestamp = b $$;
CREATE FUNCTION tsql_ne(a text, b timestamp) RETURNS boolean LANGUAGE sql STABLE AS $$ SELECT a::timestamp <> b $$;
CREATE OPERATOR < (LEFTARG = timestamp, RIGHTARG = text, FUNCTION = tsql_lt);
CREATE OPERATOR <= (LEFTARG = timestamp, RIGHTARG = text, FUNCTION = tsql_le);
CREATE OPERATOR > (LEFTARG = timestamp, RIGHTARG = text, FUNCTION = tsql_gt);
CREATE OPERATOR >= (LEFTARG = timestamp, RIGHTARG = text, FUNCTION = tsql_ge);
CREATE OPERATOR = (LEFTARG = timestamp, RIGHTARG = text, FUNCTION = tsql_eq);
CREATE OPERATOR <> (LEFTARG = timestamp, RIGHTARG = text, FUNCTION = tsql_ne);
CREATE OPERATOR < (LEFTARG = text, RIGHTARG = timestamp, FUNCTION = tsql_lt);
CREATE OPERATOR <= (LEFTARG = text, RIGHTARG = timestamp, FUNCTION = tsql_le);
CREATE OPERATOR > (LEFTARG = text, RIGHTARG = timestamp, FUNCTION = tsql_gt);
CREATE OPERATOR >= (LEFTARG = text, RIGHTARG = timestamp, FUNCTION = tsql_ge);
CREATE OPERATOR = (LEFTARG = text, RIGHTARG = timestamp, FUNCTION = tsql_eq);
CREATE OPERATOR <> (LEFTARG = text, RIGHTARG = timestamp, FUNCTION = tsql_ne);

-- T-SQL adds a number to a text by reading the text as a number.
CREATE FUNCTION tsql_add(a text, b integer) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$ SELECT a::bigint + b $$;
CREATE FUNCTION tsql_add(a integer, b text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$ SELECT a + b::bigint $$;
CREATE FUNCTION tsql_sub(a text, b integer) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$ SELECT a::bigint - b $$;
CREATE FUNCTION tsql_add(a text, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT a::numeric + b $$;
CREATE FUNCTION tsql_add(a numeric, b text) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT a + b::numeric $$;
CREATE FUNCTION tsql_sub(a text, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT a::numeric - b $$;
CREATE OPERATOR + (LEFTARG = text, RIGHTARG = integer, FUNCTION = tsql_add);
CREATE OPERATOR + (LEFTARG = integer, RIGHTARG = text, FUNCTION = tsql_add);
CREATE OPERATOR - (LEFTARG = text, RIGHTARG = integer, FUNCTION = tsql_sub);
CREATE OPERATOR + (LEFTARG = text, RIGHTARG = numeric, FUNCTION = tsql_add);
CREATE OPERATOR + (LEFTARG = numeric, RIGHTARG = text, FUNCTION = tsql_add);
CREATE OPERATOR - (LEFTARG = text, RIGHTARG = numeric, FUNCTION = tsql_sub);
