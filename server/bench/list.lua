-- wrk script: list requests of random seeded accounts. Most post a score that
-- raises nothing (the usual case: the game sends the best it already sent);
-- one in RAISE_EVERY (default 20) posts a random score, which often raises the best.
local ids = {}
local hash = os.getenv("LIST_HASH")
local file = os.getenv("IDS_FILE")
local raiseEvery = tonumber(os.getenv("RAISE_EVERY") or "20")  -- 0: never

function init(args)
  for line in io.lines(file) do ids[#ids + 1] = line end
  math.randomseed(os.time() + (tonumber(tostring({}):sub(8), 16) or 0))
end

function request()
  local id = ids[math.random(#ids)]
  local score = 0
  if raiseEvery > 0 and math.random(raiseEvery) == 1 then score = math.random(0, 20000) end
  local body = "id=" .. id .. "&action=1&score=" .. score .. "&difficulty=easy&hash=" .. hash
  return wrk.format("POST", "/Vexta.php", {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end
