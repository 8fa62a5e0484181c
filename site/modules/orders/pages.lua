-- The lists of the order desks.

-- ---- The order book (长期医嘱登记, 临时医嘱登记, 医技申请).

-- ---- Ward dispensing and returns (医嘱摆药, 医嘱退药).
